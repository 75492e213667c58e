// SPDX-License-Identifier: MIT
#include "metrics.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The text format as Prometheus reads it: HELP and TYPE before the samples, a histogram's
// buckets cumulative and ending at +Inf, label values escaped.
TEST(Metrics, WritesThePrometheusTextFormat)
{
    Metrics m;
    m.counter("t_requests_total", "Requests.");
    m.histogram("t_seconds", "Latency.", {0.1, 1});
    double depth = 3;
    m.gauge("t_depth", "Depth.", [&depth] { return depth; });
    const std::string route = Metrics::label("route", "/a\"b\\c");
    m.add("t_requests_total", route);
    m.add("t_requests_total", route, 2);
    m.add("t_unknown_total"); // never described: not written
    for (double v : {0.05, 0.5, 0.5, 7.0})
        m.observe("t_seconds", {}, v);
    depth = 5;
    const std::string text = m.text();
    EXPECT_TRUE(contains(text,
                         "# HELP t_requests_total Requests.\n# TYPE t_requests_total "
                         "counter\nt_requests_total{route=\"/a\\\"b\\\\c\"} 3\n"))
        << text;
    EXPECT_TRUE(contains(text,
                         "t_seconds_bucket{le=\"0.1\"} 1\nt_seconds_bucket{le=\"1\"} 3\n"
                         "t_seconds_bucket{le=\"+Inf\"} 4\nt_seconds_sum 8.05\n"
                         "t_seconds_count 4\n"))
        << text;
    EXPECT_TRUE(contains(text, "# TYPE t_depth gauge\nt_depth 5\n")) << text;
    EXPECT_FALSE(contains(text, "t_unknown_total"));
}

} // namespace
} // namespace torvel
