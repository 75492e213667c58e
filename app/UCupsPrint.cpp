// SPDX-License-Identifier: MIT
#include "UCupsPrint.h"

#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>
#include <QVariant>

#include <cups/cups.h>

namespace {

// Qt's CUPS print engine keeps the options set in its dialog's printer properties under
// this key (PPK_CupsOptions of its private qcups_p.h), as a list of names and values.
const auto kDialogCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// A cups_option_t array that is freed with its owner.
class TCupsOptionArray
{
public:
    explicit TCupsOptionArray(const std::vector<TCupsOption> &options)
    {
        for (const TCupsOption &option : options)
            FCount = cupsAddOption(option.first.c_str(), option.second.c_str(), FCount, &FOptions);
    }
    ~TCupsOptionArray() { cupsFreeOptions(FCount, FOptions); }
    TCupsOptionArray(const TCupsOptionArray &) = delete;
    TCupsOptionArray &operator=(const TCupsOptionArray &) = delete;

    int Count() const { return FCount; }
    cups_option_t *Options() const { return FOptions; }

private:
    int FCount = 0;
    cups_option_t *FOptions = nullptr;
};

const char *Sides(QPrinter::DuplexMode duplex)
{
    switch (duplex) {
    case QPrinter::DuplexLongSide:
        return "two-sided-long-edge";
    case QPrinter::DuplexShortSide:
        return "two-sided-short-edge";
    case QPrinter::DuplexNone:
        return "one-sided";
    case QPrinter::DuplexAuto:
        break;
    }
    return nullptr; // the queue's own default
}

} // namespace

std::vector<TCupsOption> CupsOptions(const QPrinter &printer)
{
    std::vector<TCupsOption> options;
    // The dialog's properties first: the choices of its main page, below, take precedence.
    const QStringList fromDialog = printer.printEngine()
        ? printer.printEngine()->property(kDialogCupsOptions).toStringList()
        : QStringList();
    for (qsizetype i = 0; i + 1 < fromDialog.size(); i += 2)
        options.emplace_back(fromDialog.at(i).toStdString(), fromDialog.at(i + 1).toStdString());
    const auto set = [&options](const std::string &name, const std::string &value) {
        for (TCupsOption &option : options) {
            if (option.first == name) {
                option.second = value;
                return;
            }
        }
        options.emplace_back(name, value);
    };
    set("copies", std::to_string(printer.copyCount()));
    set("collate", printer.collateCopies() ? "true" : "false");
    if (const char *sides = Sides(printer.duplex()))
        set("sides", sides);
    set("print-color-mode", printer.colorMode() == QPrinter::Color ? "color" : "monochrome");
    return options;
}

bool PrintPdfWithCups(const std::string &queue, const std::string &pdf, const std::string &title,
                      const std::vector<TCupsOption> &options, std::string *error)
{
    const TCupsOptionArray array(options);
    const int job
        = cupsPrintFile(queue.c_str(), pdf.c_str(), title.c_str(), array.Count(), array.Options());
    if (job > 0)
        return true;
    if (error)
        *error = cupsLastErrorString() ? cupsLastErrorString() : "unknown CUPS error";
    return false;
}
