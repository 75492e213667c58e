// SPDX-License-Identifier: MIT
// Run by scripts/make-reading-fixtures. Writes the track readers' binary and generated test files into
// tests/server/reading/fixtures: FIT files (with Garmin's FIT SDK encoder and, for what it
// never writes - compressed timestamps, big-endian definitions -, a small writer of our own),
// KMZ archives zipped here from the hand-written KML beside them, gzip files, and one made-up
// route written in every format the service reads. Deterministic: the same bytes every run.
import { Decoder, Encoder, Profile, Stream } from "@garmin/fitsdk";
import fs from "node:fs";
import path from "node:path";
import url from "node:url";
import zlib from "node:zlib";

const here = path.dirname(url.fileURLToPath(import.meta.url));
const OUT = path.join(here, "..", "..", "..", "tests", "server", "reading", "fixtures");
const write = (name, bytes) => fs.writeFileSync(path.join(OUT, name), bytes);
const read = (name) => fs.readFileSync(path.join(OUT, name));

const T0 = Date.UTC(2026, 5, 14, 7, 30, 0); // 2026-06-14T07:30:00Z
const FIT_EPOCH_MS = Date.UTC(1989, 11, 31, 0, 0, 0);
const semicircles = (degrees) => Math.round((degrees * 2 ** 31) / 180);

// ---------------------------------------------------------------------------------------
// The same route in every format: one segment, whole-metre altitudes (FIT keeps fifths).
const ROUTE_NAME = "Misma ruta";
const ELEVATIONS = [1200, 1204, 1210, 1218, 1225, 1230, 1236, 1240, 1238, 1232, 1226, 1222, 1215, 1210];
const ROUTE = ELEVATIONS.map((ele, i) => ({
  lat: 42.6 + 0.0009 * i,
  lon: 0.55 + 0.0012 * Math.sin(i / 3),
  ele,
  time: T0 + 45000 * i,
}));
const f7 = (x) => x.toFixed(7);
const iso = (ms) => new Date(ms).toISOString().replace(".000Z", "Z");

function routeGpx() {
  const points = ROUTE.map((p) => `<trkpt lat="${f7(p.lat)}" lon="${f7(p.lon)}"><ele>${p.ele}</ele><time>${iso(p.time)}</time></trkpt>`);
  return `<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="fixtures" xmlns="http://www.topografix.com/GPX/1/1">
<trk><name>${ROUTE_NAME}</name><trkseg>
${points.join("\n")}
</trkseg></trk>
</gpx>
`;
}

function trackpoints(points) {
  return points.map((p) => `<Trackpoint><Time>${iso(p.time)}</Time><Position><LatitudeDegrees>${f7(p.lat)}</LatitudeDegrees><LongitudeDegrees>${f7(p.lon)}</LongitudeDegrees></Position><AltitudeMeters>${p.ele}</AltitudeMeters></Trackpoint>`).join("\n");
}

const TCX_HEAD = `<?xml version="1.0" encoding="UTF-8"?>
<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2">`;

// An activity of two Laps, as a watch splits a walk: they join into one segment.
function routeTcx() {
  const laps = [ROUTE.slice(0, 7), ROUTE.slice(7)].map((lap) =>
    `<Lap StartTime="${iso(lap[0].time)}"><Track>\n${trackpoints(lap)}\n</Track></Lap>`);
  return `${TCX_HEAD}
<Activities><Activity Sport="Hiking"><Id>${iso(T0)}</Id>
${laps.join("\n")}
</Activity></Activities>
</TrainingCenterDatabase>
`;
}

function routeCrs() {
  return `${TCX_HEAD}
<Courses><Course><Name>${ROUTE_NAME}</Name><Track>
${trackpoints(ROUTE)}
</Track></Course></Courses>
</TrainingCenterDatabase>
`;
}

function routePlt() {
  const lines = ROUTE.map((p, i) => {
    const days = p.time / 86400000 + 25569;
    return `${f7(p.lat)},${f7(p.lon)},${i === 0 ? 1 : 0},${(p.ele / 0.3048).toFixed(4)},${days.toFixed(8)},,`;
  });
  return ["OziExplorer Track Point File Version 2.1", "WGS 84", "Altitude is in Feet", "Reserved 3",
    `0,2,255,${ROUTE_NAME},0,0,2,8421376`, String(ROUTE.length), ...lines, ""].join("\r\n");
}

function routeTrk() {
  const months = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"];
  const lines = ROUTE.map((p) => {
    const d = new Date(p.time);
    const date = `${String(d.getUTCDate()).padStart(2, "0")}-${months[d.getUTCMonth()]}-${String(d.getUTCFullYear() % 100).padStart(2, "0")}`;
    const time = d.toISOString().slice(11, 19);
    return `T  A ${f7(p.lat)}ºN ${f7(p.lon)}ºE ${date} ${time} s ${p.ele.toFixed(1)} 0.0 0.0 0.0 0 -1000.0 -1.0 -1.0 -1.0 -1.0`;
  });
  return ["G  WGS 84", "U  1", `t 4294967295|${ROUTE_NAME}|-1|-1`, ...lines, ""].join("\n");
}

function routeKml() {
  const whens = ROUTE.map((p) => `<when>${iso(p.time)}</when>`).join("\n");
  const coords = ROUTE.map((p) => `<gx:coord>${f7(p.lon)} ${f7(p.lat)} ${p.ele}</gx:coord>`).join("\n");
  return `<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:gx="http://www.google.com/kml/ext/2.2">
<Document><name>Documento</name><Placemark><name>${ROUTE_NAME}</name>
<gx:Track><altitudeMode>absolute</altitudeMode>
${whens}
${coords}
</gx:Track></Placemark></Document>
</kml>
`;
}

// The KMZ's document draws the route as a LineString.
function routeKmzDocument() {
  const tuples = ROUTE.map((p) => `${f7(p.lon)},${f7(p.lat)},${p.ele}`).join("\n");
  return `<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>${ROUTE_NAME}</name>
<LineString><altitudeMode>absolute</altitudeMode><coordinates>
${tuples}
</coordinates></LineString></Placemark></Document></kml>
`;
}

// Members in another order than usual: "type" last, "properties" after the geometry.
function routeGeoJson() {
  const positions = ROUTE.map((p) => `[${f7(p.lon)},${f7(p.lat)},${p.ele}]`).join(",\n");
  const times = ROUTE.map((p) => `"${iso(p.time)}"`).join(",");
  return `{"geometry": {"coordinates": [
${positions}
], "type": "LineString"},
"properties": {"name": "${ROUTE_NAME}", "coordTimes": [${times}]},
"type": "Feature"}
`;
}

// ---------------------------------------------------------------------------------------
// FIT with the SDK.
const fitDate = (ms) => new Date(ms);

function sdkEncoder(developer) {
  if (!developer)
    return new Encoder();
  return new Encoder({
    fieldDescriptions: {
      0: {
        developerDataIdMesg: { developerDataIndex: 0, applicationVersion: 1 },
        fieldDescriptionMesg: { developerDataIndex: 0, fieldDefinitionNumber: 0, fitBaseTypeId: 132, fieldName: "Breath", units: "brpm" },
      },
    },
  });
}

function sdkHeader(encoder, type, developer) {
  encoder.onMesg(Profile.MesgNum.FILE_ID, { manufacturer: "development", product: 1, timeCreated: fitDate(T0), type });
  if (developer) {
    encoder.onMesg(Profile.MesgNum.DEVELOPER_DATA_ID, { developerDataIndex: 0, applicationVersion: 1 });
    encoder.onMesg(Profile.MesgNum.FIELD_DESCRIPTION, { developerDataIndex: 0, fieldDefinitionNumber: 0, fitBaseTypeId: 132, fieldName: "Breath", units: "brpm" });
  }
}

function sdkRecord(encoder, p, { enhanced = false, developer = false } = {}) {
  const record = { timestamp: fitDate(p.time), distance: 0 };
  if (p.lat !== undefined) {
    record.positionLat = semicircles(p.lat);
    record.positionLong = semicircles(p.lon);
  }
  if (p.ele !== undefined) {
    if (enhanced)
      record.enhancedAltitude = p.ele;
    else
      record.altitude = p.ele;
  }
  record.heartRate = 100;
  if (developer)
    record.developerFields = { 0: 18 };
  encoder.onMesg(Profile.MesgNum.RECORD, record);
}

const timer = (encoder, time, eventType) =>
  encoder.onMesg(Profile.MesgNum.EVENT, { timestamp: fitDate(time), event: "timer", eventType });

// An activity: a timer start, its records (pauseBefore: the index of the record after a
// pause), a lap, a session and the activity's summary.
function sdkActivity(points, { pauseBefore = -1, developer = false, enhancedFrom = Infinity } = {}) {
  const encoder = sdkEncoder(developer);
  sdkHeader(encoder, "activity", developer);
  timer(encoder, points[0].time, "start");
  points.forEach((p, i) => {
    if (i === pauseBefore) {
      timer(encoder, p.time - 10000, "stopAll");
      timer(encoder, p.time, "start");
    }
    sdkRecord(encoder, p, { enhanced: i >= enhancedFrom, developer });
  });
  const end = points[points.length - 1].time;
  timer(encoder, end, "stopAll");
  encoder.onMesg(Profile.MesgNum.LAP, { timestamp: fitDate(end), startTime: fitDate(points[0].time) });
  encoder.onMesg(Profile.MesgNum.SESSION, { timestamp: fitDate(end), startTime: fitDate(points[0].time), sport: "hiking" });
  encoder.onMesg(Profile.MesgNum.ACTIVITY, { timestamp: fitDate(end), numSessions: 1 });
  return Buffer.from(encoder.close());
}

function sdkCourse(name, points) {
  const encoder = new Encoder();
  sdkHeader(encoder, "course", false);
  encoder.onMesg(Profile.MesgNum.COURSE, { name, sport: "hiking" });
  timer(encoder, points[0].time, "start");
  points.forEach((p) => sdkRecord(encoder, p));
  encoder.onMesg(Profile.MesgNum.LAP, { timestamp: fitDate(points[points.length - 1].time), startTime: fitDate(points[0].time) });
  return Buffer.from(encoder.close());
}

// ---------------------------------------------------------------------------------------
// Our own FIT writer, for what the SDK never writes.
const CRC_TABLE = [0x0000, 0xcc01, 0xd801, 0x1400, 0xf001, 0x3c00, 0x2800, 0xe401,
  0xa001, 0x6c00, 0x7800, 0xb401, 0x5000, 0x9c01, 0x8801, 0x4400];
function fitCrc(bytes, crc = 0) {
  for (const byte of bytes) {
    for (const nibble of [byte & 0xf, byte >> 4]) {
      const low = CRC_TABLE[crc & 0xf];
      crc = ((crc >> 4) & 0x0fff) ^ low ^ CRC_TABLE[nibble];
    }
  }
  return crc;
}

function fitFile(records) {
  const data = Buffer.concat(records);
  const header = Buffer.alloc(14);
  header.writeUInt8(14, 0);
  header.writeUInt8(0x20, 1);
  header.writeUInt16LE(21217 % 65536, 2);
  header.writeUInt32LE(data.length, 4);
  header.write(".FIT", 8, "ascii");
  header.writeUInt16LE(fitCrc(header.subarray(0, 12)), 12);
  const body = Buffer.concat([header, data]);
  const crc = Buffer.alloc(2);
  crc.writeUInt16LE(fitCrc(body), 0);
  return Buffer.concat([body, crc]);
}

// fields: [number, size, base type]; developer: [number, size, developer index].
function definition(local, { bigEndian = false, global, fields, developer = [] }) {
  const head = Buffer.alloc(6);
  head.writeUInt8(0x40 | (developer.length ? 0x20 : 0) | local, 0);
  head.writeUInt8(0, 1);
  head.writeUInt8(bigEndian ? 1 : 0, 2);
  if (bigEndian)
    head.writeUInt16BE(global, 3);
  else
    head.writeUInt16LE(global, 3);
  head.writeUInt8(fields.length, 5);
  const parts = [head, Buffer.from(fields.flat())];
  if (developer.length)
    parts.push(Buffer.from([developer.length]), Buffer.from(developer.flat()));
  return Buffer.concat(parts);
}

// values: [bytes, value, kind] with kind "u" or "s"; header: the record header byte.
function dataMessage(header, values, bigEndian) {
  const parts = [Buffer.from([header])];
  for (const [size, value, kind] of values) {
    const b = Buffer.alloc(size);
    const method = `write${kind === "s" ? "Int" : "UInt"}${size * 8}${size > 1 ? (bigEndian ? "BE" : "LE") : ""}`;
    b[method](value, 0);
    parts.push(b);
  }
  return Buffer.concat(parts);
}

const UINT32 = 0x86, SINT32 = 0x85, UINT16 = 0x84, ENUM = 0x00;
const fitSeconds = (ms) => Math.round((ms - FIT_EPOCH_MS) / 1000);
const scaledAltitude = (m) => Math.round((m + 500) * 5);

// Big-endian definitions, compressed timestamps (one rolling over 32 s), developer fields,
// an invalid altitude and a record without a position.
function compressedBigEndian() {
  const start = fitSeconds(T0) - (fitSeconds(T0) % 32) + 28; // low bits 28: a roll-over soon
  const records = [
    definition(0, { global: 0, fields: [[0, 1, ENUM]] }),
    dataMessage(0x00, [[1, 4, "u"]], false),
    definition(1, { bigEndian: true, global: 20, fields: [[253, 4, UINT32], [0, 4, SINT32], [1, 4, SINT32], [2, 2, UINT16]], developer: [[0, 2, 0]] }),
    dataMessage(0x01, [[4, start, "u"], [4, semicircles(42.6), "s"], [4, semicircles(0.55), "s"], [2, scaledAltitude(1200), "u"], [2, 18, "u"]], true),
    definition(2, { bigEndian: true, global: 20, fields: [[0, 4, SINT32], [1, 4, SINT32], [2, 2, UINT16]], developer: [[0, 2, 0]] }),
  ];
  const compressed = (offset, lat, lon, alt) =>
    dataMessage(0x80 | (2 << 5) | (offset & 0x1f), [[4, lat, "s"], [4, lon, "s"], [2, alt, "u"], [2, 18, "u"]], true);
  records.push(compressed(start + 2, semicircles(42.601), semicircles(0.551), scaledAltitude(1210)));
  records.push(compressed(start + 6, 0x7fffffff, 0x7fffffff, scaledAltitude(1215))); // no position
  records.push(compressed(start + 8, semicircles(42.602), semicircles(0.552), 0xffff)); // no altitude
  records.push(compressed(start + 30, semicircles(42.603), semicircles(0.553), scaledAltitude(1230)));
  return { bytes: fitFile(records), start };
}

// A file with no record at all: a file_id and nothing else.
function fileIdOnly() {
  return fitFile([definition(0, { global: 0, fields: [[0, 1, ENUM]] }), dataMessage(0x00, [[1, 4, "u"]], false)]);
}

// ---------------------------------------------------------------------------------------
// ZIP (stored or deflated entries) and gzip.
const CRC32_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++)
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes)
    c = CRC32_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// entries: [name, bytes]; a fixed time stamp keeps the bytes the same every run.
function zip(entries) {
  const locals = [], centrals = [];
  let offset = 0;
  for (const [name, content] of entries) {
    const data = zlib.deflateRawSync(content, { level: 9 });
    const nameBytes = Buffer.from(name, "utf8");
    const fixed = (signature, central) => {
      const b = Buffer.alloc(central ? 46 : 30);
      let at = 0;
      const u32 = (v) => { b.writeUInt32LE(v >>> 0, at); at += 4; };
      const u16 = (v) => { b.writeUInt16LE(v, at); at += 2; };
      u32(signature);
      if (central) u16(20);
      u16(20); u16(0); u16(8); u16(0x6000); u16(0x5cce); // version, flags, deflate, time, date
      u32(crc32(content)); u32(data.length); u32(content.length);
      u16(nameBytes.length); u16(0);
      if (central) { u16(0); u16(0); u16(0); u32(0); u32(offset); }
      return b;
    };
    locals.push(fixed(0x04034b50, false), nameBytes, data);
    centrals.push(fixed(0x02014b50, true), nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const central = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(central.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, central, end]);
}

const gzip = (bytes) => {
  const g = zlib.gzipSync(bytes, { level: 9 });
  g.writeUInt32LE(0, 4); // no time stamp: the same bytes every run
  g[9] = 3; // "Unix", whatever machine runs this
  return g;
};

// ---------------------------------------------------------------------------------------
// Checks that Garmin's decoder reads what we wrote as the files we mean.
// Its decoder reads no compressed timestamps: such a file has its integrity checked only.
function sdkCheck(name, bytes, { intact = true } = {}) {
  const decoder = new Decoder(Stream.fromBuffer(bytes));
  if (decoder.checkIntegrity() !== intact)
    throw new Error(`${name}: the FIT SDK's integrity check says ${!intact}`);
  if (intact && !name.includes("compressed")) {
    const { errors } = decoder.read();
    if (errors.length)
      throw new Error(`${name}: the FIT SDK cannot read it: ${errors[0].message}`);
  }
}

const fits = {};
fits["same_route.fit"] = sdkActivity(ROUTE);
fits["fit_activity.fit"] = sdkActivity(
  [...ROUTE.slice(0, 4), { time: ROUTE[4].time }, ...ROUTE.slice(5, 9)],
  { pauseBefore: 6, developer: true, enhancedFrom: 2 });
fits["fit_course.fit"] = sdkCourse("Vuelta al Pic", ROUTE.slice(0, 5));
fits["fit_chained.fit"] = Buffer.concat([sdkActivity(ROUTE.slice(0, 3)), sdkActivity(ROUTE.slice(3, 5))]);
const { bytes: compressedFit } = compressedBigEndian();
fits["fit_compressed_big_endian.fit"] = compressedFit;
fits["fit_file_id_only.fit"] = fileIdOnly();
for (const [name, bytes] of Object.entries(fits))
  sdkCheck(name, bytes);

// Cut short inside its last record: the records before it are whole.
const whole = sdkActivity(ROUTE.slice(0, 6));
fits["fit_cut_short.fit"] = cutInsideLastRecord(whole);
const badCrc = Buffer.from(sdkActivity(ROUTE.slice(0, 4)));
badCrc[badCrc.length - 1] ^= 0xff;
fits["fit_bad_crc.fit"] = badCrc;
sdkCheck("fit_bad_crc.fit", badCrc, { intact: false });
const badHeaderCrc = Buffer.from(sdkActivity(ROUTE.slice(0, 4)));
badHeaderCrc[12] ^= 0xff;
fits["fit_bad_header_crc.fit"] = badHeaderCrc;
const noPointsBadCrc = Buffer.from(fileIdOnly());
noPointsBadCrc[noPointsBadCrc.length - 2] ^= 0xff;
fits["fit_no_points_bad_crc.fit"] = noPointsBadCrc;

// The bytes of file up to the middle of its last record message (global 20).
function cutInsideLastRecord(file) {
  const definitions = new Map();
  let at = file.readUInt8(0);
  const end = at + file.readUInt32LE(4);
  let lastRecord = null;
  while (at < end) {
    const header = file[at];
    if ((header & 0xc0) === 0x40) {
      const local = header & 0x0f;
      const big = file[at + 2] === 1;
      const global = big ? file.readUInt16BE(at + 3) : file.readUInt16LE(at + 3);
      const count = file[at + 5];
      let size = 0;
      for (let i = 0; i < count; i++)
        size += file[at + 6 + 3 * i + 1];
      let length = 6 + 3 * count;
      if (header & 0x20) {
        const developer = file[at + length];
        for (let i = 0; i < developer; i++)
          size += file[at + length + 1 + 3 * i + 1];
        length += 1 + 3 * developer;
      }
      definitions.set(local, { global, size });
      at += length;
    } else {
      const local = header & 0x80 ? (header >> 5) & 3 : header & 0x0f;
      const { global, size } = definitions.get(local);
      if (global === 20)
        lastRecord = { at, size };
      at += 1 + size;
    }
  }
  return file.subarray(0, lastRecord.at + 1 + Math.floor(lastRecord.size / 2));
}

for (const [name, bytes] of Object.entries(fits))
  write(name, bytes);

// The same route in the other formats.
const texts = {
  "same_route.gpx": routeGpx(),
  "same_route.tcx": routeTcx(),
  "same_route.crs": routeCrs(),
  "same_route.plt": routePlt(),
  "same_route.trk": routeTrk(),
  "same_route.kml": routeKml(),
  "same_route.geojson": routeGeoJson(),
};
for (const [name, text] of Object.entries(texts))
  write(name, text);
write("same_route.kmz", zip([["doc.kml", Buffer.from(routeKmzDocument())]]));
for (const name of ["same_route.gpx", "same_route.fit", "same_route.tcx", "same_route.geojson"])
  write(`${name}.gz`, gzip(read(name)));

// KMZ archives of the hand-written KML.
write("kmz_first_kml.kmz", zip([["images/icon.png", Buffer.from("not a picture")],
  ["files/track.kml", read("kml_two_linestrings.kml")],
  ["files/other.kml", read("kml_clamp_zeros.kml")]]));
// A bomb: a document that decodes to 2 MiB of blanks from a couple of kilobytes.
const blanks = Buffer.concat([Buffer.from('<kml xmlns="http://www.opengis.net/kml/2.2">'),
  Buffer.alloc(2 << 20, 0x20), Buffer.from("</kml>")]);
write("kmz_bomb.kmz", zip([["doc.kml", blanks]]));
// Documents that decode to exactly the bound's hundred times their compressed size, and to a
// hundred bytes more: random text in a comment for the compressed bytes, blanks after it.
function ratioDocument(text, blanks) {
  return Buffer.concat([Buffer.from('<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark><name>Ratio</name>'
    + "<LineString><coordinates>0.55,42.6 0.551,42.601</coordinates></LineString></Placemark><!--"),
  text, Buffer.from("-->"), Buffer.alloc(blanks, 0x20), Buffer.from("</kml>")]);
}
function ratioFixture(wanted) {
  let seed = 20260614;
  const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const text = Buffer.from(Array.from({ length: 16000 }, () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return letters[seed % letters.length];
  }).join(""));
  let blanks = 1 << 20;
  for (let i = 0; i < 100; i++) {
    const doc = ratioDocument(text, blanks);
    const compressed = zlib.deflateRawSync(doc, { level: 9 }).length;
    if (Math.floor(doc.length / 100) === compressed + wanted && doc.length > 1 << 20)
      return doc;
    blanks += 100 * (compressed + wanted) - doc.length;
  }
  throw new Error("no document of the ratio wanted");
}
write("kmz_ratio_within.kmz", zip([["doc.kml", ratioFixture(0)]]));
write("kmz_ratio_past.kmz", zip([["doc.kml", ratioFixture(1)]]));
write("kmz_no_kml.kmz", zip([["readme.txt", Buffer.from("Nada que ver aquí.\n")]]));

// gzip of hand-written files, a bomb of 2 MiB and a gzip within a gzip.
write("kml_two_linestrings.kml.gz", gzip(read("kml_two_linestrings.kml")));
write("geojson_multiline.geojson.gz", gzip(read("geojson_multiline.geojson")));
write("gzip_bomb.gpx.gz", gzip(Buffer.concat([Buffer.from(routeGpx()), Buffer.alloc(2 << 20, 0x20)])));
write("gzip_in_gzip.gpx.gz.gz", gzip(gzip(read("same_route.gpx"))));
write("same_route.kmz.gz", gzip(read("same_route.kmz")));
