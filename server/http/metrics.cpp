// SPDX-License-Identifier: MIT
#include "metrics.h"

#include <cmath>
#include <cstdio>

namespace torvel {
namespace {

// A number as the text format writes it: integers without a fraction, "+Inf" for infinity.
std::string number(double value)
{
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    if (std::isnan(value))
        return "NaN";
    char text[32];
    // Integral values under 1e15 print with no fraction, so 3.0 gives "3"; other values use up to
    // nine significant digits, so 0.25 gives "0.25" and 1e20 gives "1e+20".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string braced(const std::string &labels)
{
    // Empty labels give no braces at all, so a sample reads "name 3" rather than "name{} 3".
    return labels.empty() ? std::string() : "{" + labels + "}";
}

std::string joined(const std::string &labels, const std::string &more)
{
    // Appends one more label to a possibly empty list, e.g. "" and le="0.5" give le="0.5", while
    // route="/" gives route="/",le="0.5".
    return labels.empty() ? more : labels + "," + more;
}

} // namespace

std::string Metrics::label(const std::string &name, const std::string &value)
{
    std::string escaped;
    // Backslash and double quote get a backslash before them, so a"b is written a\"b; a newline
    // becomes the two characters \n, so each sample stays on one line.
    for (const char c : value) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return name + "=\"" + escaped + "\"";
}

std::vector<double> Metrics::secondsBuckets()
{
    return {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};
}

Metrics::Family *Metrics::find(const std::string &name)
{
    for (Family &family : m_families) {
        if (family.name == name)
            return &family;
    }
    return nullptr;
}

// A name already described returns its existing family and keeps its first help and type;
// histogram() and gauge() still set buckets or read on whatever family comes back.
Metrics::Family &Metrics::describe(const std::string &name, const std::string &help,
                                   const char *type)
{
    if (Family *known = find(name))
        return *known;
    // The vector keeps description order, which is the order of families in text(); pointers and
    // references to its elements are used only under the lock, within one call.
    m_families.push_back(Family {name, help, type, {}, nullptr, {}, {}});
    return m_families.back();
}

void Metrics::counter(const std::string &name, const std::string &help)
{
    std::lock_guard lock(m_mutex);
    describe(name, help, "counter");
}

void Metrics::histogram(const std::string &name, const std::string &help,
                        std::vector<double> buckets)
{
    std::lock_guard lock(m_mutex);
    describe(name, help, "histogram").buckets = std::move(buckets);
}

void Metrics::gauge(const std::string &name, const std::string &help, std::function<double()> read)
{
    std::lock_guard lock(m_mutex);
    describe(name, help, "gauge").read = std::move(read);
}

void Metrics::add(const std::string &name, const std::string &labels, double amount)
{
    std::lock_guard lock(m_mutex);
    // Samples for a name never described are dropped; a new labels string starts at zero and gains
    // the amount.
    if (Family *family = find(name))
        family->values[labels] += amount;
}

void Metrics::observe(const std::string &name, const std::string &labels, double value)
{
    std::lock_guard lock(m_mutex);
    Family *family = find(name);
    if (!family)
        return;
    // The first observation for a labels string creates its histogram; the resize keeps counts as
    // long as the family's buckets.
    Histogram &h = family->histograms[labels];
    h.counts.resize(family->buckets.size());
    // Only the first bound not below the value is counted: with bounds {0.1, 0.5}, 0.3 goes to
    // index 1, and 2 goes to no bucket and shows only in count, the +Inf line.
    for (std::size_t i = 0; i < family->buckets.size(); ++i) {
        if (value <= family->buckets[i]) {
            h.counts[i] += 1;
            break;
        }
    }
    h.count += 1;
    h.sum += value;
}

std::string Metrics::text() const
{
    // The gauges are read outside the lock: what they read may count here too.
    std::vector<std::pair<std::string, std::function<double()>>> gauges;
    std::string out;
    {
        std::lock_guard lock(m_mutex);
        for (const Family &family : m_families) {
            if (family.read)
                gauges.emplace_back(family.name, family.read);
        }
    }
    // Each gauge is read once per call, with no lock held, before the families are written.
    std::map<std::string, double> read;
    for (const auto &[name, reader] : gauges)
        read[name] = reader();

    // A gauge described between the two locks has no entry in read, so read[] inserts and writes 0
    // for it.
    std::lock_guard lock(m_mutex);
    for (const Family &f : m_families) {
        out += "# HELP " + f.name + " " + f.help + "\n# TYPE " + f.name + " " + f.type + "\n";
        if (f.read)
            out += f.name + " " + number(read[f.name]) + "\n";
        for (const auto &[labels, value] : f.values)
            out += f.name + braced(labels) + " " + number(value) + "\n";
        for (const auto &[labels, h] : f.histograms) {
            double cumulative = 0;
            for (std::size_t i = 0; i < f.buckets.size(); ++i) {
                // Per-bucket counts {1, 2, 0} are written as the running totals 1, 3, 3, as the
                // format expects.
                cumulative += h.counts[i];
                out += f.name + "_bucket"
                    + braced(joined(labels, label("le", number(f.buckets[i])))) + " "
                    + number(cumulative) + "\n";
            }
            // The +Inf bucket is the total count, which includes values above the last bound.
            out += f.name + "_bucket" + braced(joined(labels, "le=\"+Inf\"")) + " "
                + number(h.count) + "\n";
            out += f.name + "_sum" + braced(labels) + " " + number(h.sum) + "\n";
            out += f.name + "_count" + braced(labels) + " " + number(h.count) + "\n";
        }
    }
    return out;
}

} // namespace torvel
