// SPDX-License-Identifier: MIT
#pragma once

// A track that was read, rated and made into what the service serves of it: the analysis,
// the answer and result pages, the JSON and (when asked) the PDF report, each checked
// against what it promises (analysis.h, pages.h, analysis_json.h, pdf_report.h).

#include "track.h"

namespace torvel::fuzzing {

// Aborts on the first promise broken. limits: those the track was read within (its route is
// no longer than theirs). withPdf: also the PDF report, the slowest of them.
void checkReport(const Track &track, const ReadLimits &limits, bool withPdf);

} // namespace torvel::fuzzing
