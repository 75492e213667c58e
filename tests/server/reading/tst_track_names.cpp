// SPDX-License-Identifier: MIT
// Names that read well for tracks whose files give none, and TCX told from CRS by the upload's
// file name where the content fits both.

#include "read_track.h"
#include "scratch_file.h"
#include "time_parse.h"
#include "track_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace torvel;

namespace {

// An activity Id and the name activityName should make of it, empty where the Id is no time stamp.
struct ActivityCase
{
    const char *id;
    const char *name;
};

class ActivityNames : public testing::TestWithParam<ActivityCase>
{
};

TEST_P(ActivityNames, sayTheStartAndItsTimeZone)
{
    EXPECT_EQ(activityName(GetParam().id), GetParam().name) << GetParam().id;
}

// Seconds are dropped, not rounded, so 07:30:59.9 shows 07:30, and no zone and +00:00 both print
// as plain UTC. 21:15 at -03:30 is 00:45 UTC a day later, yet the name keeps the local day.
INSTANTIATE_TEST_SUITE_P(
    Names, ActivityNames,
    testing::Values(
        ActivityCase {"2026-06-14T07:30:00Z", "Actividad del 14/06/2026 07:30 (UTC)"},
        ActivityCase {"2026-06-14T07:30:59.9Z", "Actividad del 14/06/2026 07:30 (UTC)"},
        ActivityCase {"2026-06-14T07:30:00", "Actividad del 14/06/2026 07:30 (UTC)"},
        ActivityCase {"2026-06-14T09:30:00+02:00", "Actividad del 14/06/2026 09:30 (UTC+02:00)"},
        ActivityCase {"2026-06-14T07:30:00+00:00", "Actividad del 14/06/2026 07:30 (UTC)"},
        // The local date, not UTC's, though UTC is already a day further.
        ActivityCase {"2025-12-31T21:15:00-03:30", "Actividad del 31/12/2025 21:15 (UTC-03:30)"},
        ActivityCase {"2000-02-29T00:00:00Z", "Actividad del 29/02/2000 00:00 (UTC)"},
        ActivityCase {"carrera del domingo", ""}, ActivityCase {"", ""}));

// Steps of 997 days walk some 3800 dates from about 2190 years before the epoch to about 8200
// after, and each must convert back to its own day count.
TEST(CivilDates, areTheInverseOfDaysFromCivil)
{
    for (long long days = -800000; days <= 3000000; days += 997) {
        const CivilDate date = civilFromDays(days);
        ASSERT_EQ(daysFromCivil(date.year, date.month, date.day), days) << days;
    }
    const CivilDate leap = civilFromDays(daysFromCivil(2024, 2, 29));
    // Packing the result as YYYYMMDD checks year, month and day in one comparison, and a leap day
    // must survive the round trip.
    EXPECT_EQ(leap.year * 10000 + leap.month * 100 + leap.day, 20240229);
}

TEST(IsoTimes, keepTheOffsetTheyGive)
{
    // The offset is kept in signed minutes: +02:00 is 120 and -0330 is -(3 × 60 + 30) = -210. Z
    // and no zone both give none.
    EXPECT_EQ(parseIsoTimeWithOffset("2026-06-14T09:30:00+02:00")->offsetMinutes, 120);
    EXPECT_EQ(parseIsoTimeWithOffset("2026-06-14T04:00:00-0330")->offsetMinutes, -210);
    EXPECT_FALSE(parseIsoTimeWithOffset("2026-06-14T07:30:00Z")->offsetMinutes);
    EXPECT_FALSE(parseIsoTimeWithOffset("2026-06-14T07:30:00")->offsetMinutes);
}

// A path as the client sent it, with the name and extension expected from it.
struct FileNameCase
{
    std::string clientPath;
    std::string name;
    std::string extension;
};

class ClientFileNames : public testing::TestWithParam<FileNameCase>
{
};

TEST_P(ClientFileNames, giveTheNameWithoutFoldersOrExtension)
{
    EXPECT_EQ(nameFromFileName(GetParam().clientPath), GetParam().name);
    EXPECT_EQ(fileExtension(GetParam().clientPath), GetParam().extension);
}

// Backslash and slash both separate folders, even mixed, and only the last dot starts the
// extension, which comes out in lower case. A name that is only a dot and letters stays whole with
// no extension, and a trailing separator leaves nothing. The a after \xf1 is written \x61 because
// a plain a would extend the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Names, ClientFileNames,
    testing::Values(FileNameCase {"C:\\Mis rutas\\Subida al Aneto.gpx", "Subida al Aneto", "gpx"},
                    FileNameCase {"/home/ana/rutas/vuelta.corta.PLT", "vuelta.corta", "plt"},
                    FileNameCase {"D:\\rutas/mixta\\Collado.Tcx", "Collado", "tcx"},
                    FileNameCase {"sin_extension", "sin_extension", ""},
                    FileNameCase {"C:\\rutas\\.gpx", ".gpx", ""},
                    FileNameCase {"C:\\Pe\xf1\x61lara.trk", "Peñalara", "trk"}, // Windows-1252
                    FileNameCase {"/rutas/Peñalara.trk", "Peñalara", "trk"},
                    FileNameCase {"C:\\rutas\\", "", ""}, FileNameCase {"", "", ""}));

using test::ScratchFile;

const std::string kActivity
    = "<TrainingCenterDatabase><Activities><Activity><Id>2026-06-14T07:30:00Z</Id><Lap><Track>"
      "<Trackpoint><Position><LatitudeDegrees>1</LatitudeDegrees><LongitudeDegrees>2"
      "</LongitudeDegrees></Position></Trackpoint></Track></Lap></Activity></Activities>"
      "</TrainingCenterDatabase>";
const std::string kCourse
    = "<TrainingCenterDatabase><Courses><Course><Name>Vuelta</Name><Track>"
      "<Trackpoint><Position><LatitudeDegrees>1</LatitudeDegrees><LongitudeDegrees>2"
      "</LongitudeDegrees></Position></Trackpoint></Track></Course></Courses>"
      "</TrainingCenterDatabase>";
// "<TrainingCenterDatabase>" is 24 characters and its closing tag 25, so substr(24, size - 49)
// keeps each document's inner element. kBoth then holds an activity and a course under one root.
const std::string kBoth = "<TrainingCenterDatabase>" + kActivity.substr(24, kActivity.size() - 49)
    + kCourse.substr(24, kCourse.size() - 49) + "</TrainingCenterDatabase>";

struct ReadCase
{
    const char *label;
    std::string content;
    // The upload's file name, passed to readTrack beside the file's content.
    std::string hint;
    TrackFormat format;
    std::string name;
};

std::ostream &operator<<(std::ostream &out, const ReadCase &c)
{
    return out << c.label;
}

class NamesAndFormats : public testing::TestWithParam<ReadCase>
{
};

TEST_P(NamesAndFormats, comeFromTheContentAndTheFileName)
{
    ScratchFile file(GetParam().content);
    ReadResult result = readTrack(file.path(), GetParam().hint);
    ASSERT_TRUE(result.track) << result.error.message;
    EXPECT_EQ(result.track->format, GetParam().format);
    EXPECT_EQ(result.track->name, GetParam().name);
}

// One point at 3935 ft whose day 46187.3125 gives kT0730, under an empty track name field, so the
// name must come from the file name.
const std::string kPlt = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\n"
                         "Altitude is in Feet\r\nReserved 3\r\n0,2,255,,0,0\r\n1\r\n"
                         "42.6,0.55,1,3935.0,46187.3125,,\r\n";

// The hint only settles TCX against CRS where the content fits both. A course alone is CRS unless
// a .tcx name says otherwise, an activity stays TCX even in a .crs file, and a file with both is
// TCX unless named .crs. A name inside the file beats the file name. The lambda names each
// instance by its label, which gtest requires to be letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Reads, NamesAndFormats,
    testing::Values(
        ReadCase {"activityByItsStart", kActivity, "", TrackFormat::Tcx,
                  "Actividad del 14/06/2026 07:30 (UTC)"},
        ReadCase {"courseInATcxFile", kCourse, "C:\\rutas\\vuelta.tcx", TrackFormat::Tcx, "Vuelta"},
        ReadCase {"courseInACrsFile", kCourse, "vuelta.CRS", TrackFormat::Crs, "Vuelta"},
        ReadCase {"courseByContent", kCourse, "", TrackFormat::Crs, "Vuelta"},
        ReadCase {"courseUnderAnotherName", kCourse, "vuelta.gpx", TrackFormat::Crs, "Vuelta"},
        ReadCase {"activityInACrsFile", kActivity, "x.crs", TrackFormat::Tcx,
                  "Actividad del 14/06/2026 07:30 (UTC)"},
        ReadCase {"bothInACrsFile", kBoth, "x.crs", TrackFormat::Crs, "Vuelta"},
        ReadCase {"bothByContent", kBoth, "", TrackFormat::Tcx, "Vuelta"},
        ReadCase {
            "gpxWithoutName", "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>",
            "C:\\Users\\Ana\\Mis rutas\\Paseo del río.gpx", TrackFormat::Gpx, "Paseo del río"},
        ReadCase {"gpxNamedInside",
                  "<gpx><trk><name>Dentro</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>"
                  "</gpx>",
                  "/tmp/fuera.gpx", TrackFormat::Gpx, "Dentro"},
        ReadCase {"pltWithoutName", kPlt, "/home/ana/Pico.plt", TrackFormat::Plt, "Pico"},
        ReadCase {"trkWithoutName", "G  WGS 84\nU  1\nT  A 1ºN 2ºE\n", "D:\\gps\\Sierra.trk",
                  TrackFormat::Trk, "Sierra"},
        ReadCase {"noNameAndNoFileName", "G  WGS 84\nU  1\nT  A 1ºN 2ºE\n", "", TrackFormat::Trk,
                  ""}),
    [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.label); });

} // namespace
