// SPDX-License-Identifier: MIT
#pragma once

// What an operator watches, kept as it happens and written in Prometheus's text format
// (version 0.0.4): counters and histograms by their labels, gauges read when scraped. Safe
// from any thread; every update is a short lock, so that the engine's and the handlers'
// threads may all count.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace torvel {

class Metrics
{
public:
    // Labels as Prometheus writes them inside braces, e.g. route="/",status="200"; built
    // with label() so that values are escaped.
    static std::string label(const std::string &name, const std::string &value);

    // A family is described once, before its first sample; its name ends the families'
    // order in the text as described.
    void counter(const std::string &name, const std::string &help);
    // Buckets: the upper bounds in seconds (or the unit the name says), ascending.
    void histogram(const std::string &name, const std::string &help, std::vector<double> buckets);
    // A gauge whose value is read when the text is written.
    void gauge(const std::string &name, const std::string &help, std::function<double()> read);

    void add(const std::string &name, const std::string &labels = {}, double amount = 1);
    void observe(const std::string &name, const std::string &labels, double value);

    // Every family described, in the text format; samples in the order of their labels.
    std::string text() const;

    // The latency buckets of the engine's and the service's histograms, in seconds.
    static std::vector<double> secondsBuckets();

private:
    struct Histogram
    {
        std::vector<double> counts; // one per bucket, not cumulative
        double count = 0;
        double sum = 0;
    };
    struct Family
    {
        std::string name;
        std::string help;
        std::string type;
        std::vector<double> buckets;
        std::function<double()> read;
        std::map<std::string, double> values; // counters
        std::map<std::string, Histogram> histograms;
    };

    Family *find(const std::string &name);
    Family &describe(const std::string &name, const std::string &help, const char *type);

    mutable std::mutex m_mutex;
    std::vector<Family> m_families;
};

} // namespace torvel
