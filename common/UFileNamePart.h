// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The file name part of a path: what follows its last '\', ':' or '/', all of it when it has
// none. '\' and ':' end a folder or a drive as on Windows, '/' ends a folder here. The
// path's bytes are kept as they are.
std::string FileNamePart(const std::string &path);

// Where FileNamePart(path) begins in path.
std::string::size_type FileNamePartStart(const std::string &path);
