// SPDX-License-Identifier: MIT
// The window's two pure text rules: Windows-1252 decoding of addresses for the web view,
// and the general error report's full stop.
#include "UTApplication.h"
#include "UWindows1252.h"

#include <QTest>

#include <string>

class TstUText : public QObject
{
    Q_OBJECT
private slots:
    // DecodeWindows1252 turns each byte of a std::string into exactly one UTF-16 character.
    void DecodesWindows1252_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // No bytes give an empty string.
        QTest::newRow("empty") << QByteArray() << QString();
        // ASCII bytes pass through unchanged, including the query's ? and &.
        QTest::newRow("ascii address")
            << QByteArray("http://127.0.0.1:8642/analizado_ifr.asp?id=7&x=1")
            << QStringLiteral("http://127.0.0.1:8642/analizado_ifr.asp?id=7&x=1");
        QTest::newRow("euro, quotes, dashes")
            << QByteArray("\x80\x82\x84\x85\x91\x92\x93\x94\x96\x97")
            << QString::fromUtf8("€‚„…‘’“”–—");
        QTest::newRow("letters of the 0x8x-0x9x row")
            << QByteArray("\x83\x8a\x8c\x8e\x9a\x9c\x9e\x9f\x88\x98\x99\x89\x8b\x9b\x86\x87\x95")
            << QString::fromUtf8("ƒŠŒŽšœžŸˆ˜™‰‹›†‡•");
        // Bytes with no character assigned in the 0x80-0x9F row map to the C1 control of the same
        // value, rather than being dropped or replaced.
        QTest::newRow("unassigned bytes become the control of that value")
            << QByteArray("\x81\x8d\x8f\x90\x9d")
            << QString::fromUtf16(u"\u0081\u008d\u008f\u0090\u009d");
        // The literal is split after \xf1 because a hex escape is greedy: without the split, the a
        // that follows would be read as part of the escape.
        QTest::newRow("upper half as Latin-1") << QByteArray("Espa\xf1"
                                                             "a \xe1\xe9\xed\xf3\xfa \xa0\xbf\xff")
                                               << QString::fromUtf8("España áéíóú \u00a0¿ÿ");
        // Both sides are built with an explicit length of 3, since a plain literal would stop at
        // the NUL.
        QTest::newRow("a NUL byte is kept")
            << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\u0000b", 3);
    }
    void DecodesWindows1252()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // The bytes go in as a std::string through toStdString, with embedded NULs kept.
        QCOMPARE(DecodeWindows1252(bytes.toStdString()), expected);
    }

    // All 256 byte values, in order, must give exactly 256 characters.
    void DecodesEveryByteToOneCharacter()
    {
        std::string all;
        // Each value from 0 to 255 is appended once, and the cast to char keeps the bit pattern of
        // 128 to 255.
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        const QString decoded = DecodeWindows1252(all);
        QCOMPARE(decoded.size(), 256);
        for (int b = 0; b < 256; ++b) {
            // Outside 0x80-0x9F each character carries its byte's own code; bytes inside that row
            // are checked by the data rows above.
            if (b < 0x80 || b > 0x9f)
                QCOMPARE(decoded.at(b).unicode(), static_cast<char16_t>(b));
        }
    }

    // WithFullStop appends a full stop unless the text is empty or its last character's code is at
    // most that of '.', 0x2E.
    void FullStopRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty stays empty") << QString() << QString();
        QTest::newRow("letter gets a full stop") << "Access violation"
                                                 << "Access violation.";
        QTest::newRow("full stop kept") << "Done."
                                        << "Done.";
        // The last character '2' is 0x32, above 0x2E, so the full stop is added.
        QTest::newRow("digit sorts after the full stop") << "Error 42"
                                                         << "Error 42.";
        // '/' is 0x2F, one above '.', so it gets a full stop.
        QTest::newRow("slash sorts after the full stop") << "path /tmp/"
                                                         << "path /tmp/.";
        // '-' is 0x2D, one below '.', so nothing is added.
        QTest::newRow("hyphen sorts before it") << "a -"
                                                << "a -";
        QTest::newRow("comma sorts before it") << "x,"
                                               << "x,";
        QTest::newRow("closing bracket sorts before it") << "(x)"
                                                         << "(x)";
        QTest::newRow("blank sorts before it") << "x "
                                               << "x ";
        // Only the last character counts: '!' is 0x21, so nothing is added despite the leading
        // non-ASCII mark.
        QTest::newRow("exclamation mark sorts before it") << "¡Ay!"
                                                          << "¡Ay!";
        // '?' is 0x3F, so a full stop follows it.
        QTest::newRow("question mark sorts after it") << "¿Qué?"
                                                      << "¿Qué?.";
        QTest::newRow("colon sorts after it") << "a:"
                                              << "a:.";
        // The last character is the line feed, 0x0A, so nothing is added after a line break.
        QTest::newRow("line break sorts before it") << "a\r\n"
                                                    << "a\r\n";
        // The last character, n, decides; the accented letter before it plays no part.
        QTest::newRow("accented letter") << "canción"
                                         << "canción.";
    }
    void FullStopRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(TApplication::WithFullStop(text), shown);
    }
};

// No application object is needed for these text functions' tests.
QTEST_APPLESS_MAIN(TstUText)
#include "tst_utext.moc"
