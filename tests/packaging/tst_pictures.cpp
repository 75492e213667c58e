// SPDX-License-Identifier: MIT
// The pictures the program ships (drawn by scripts/draw-images): their sizes and formats,
// transparency where the window relies on it, and the busy animation's timing and turn.
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QString>
#include <QTest>

#include <cmath>

namespace {

QString source(const char *relative)
{
    return QStringLiteral(TORVEL_SOURCE_DIR "/") + QString::fromLatin1(relative);
}

int countPixels(const QImage &image, bool (*test)(QColor))
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

bool transparent(QColor c)
{
    return c.alpha() == 0;
}

bool fullRed(QColor c)
{
    return c.alpha() == 255 && c.red() > 235 && c.green() < 10 && c.blue() < 10;
}

} // namespace

class TstPictures : public QObject
{
    Q_OBJECT
private slots:
    void picture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("transparentGround");

        QTest::newRow("program icon")
            << source("app/images/torvelcalc.png") << QByteArray("png") << QSize(256, 256) << true;
        for (int i = 0; i <= 6; ++i) {
            const QString name = QStringLiteral("app/images/ilmain-%1.png").arg(i);
            QTest::newRow(qPrintable(QStringLiteral("tool bar picture %1").arg(i)))
                << source(qPrintable(name)) << QByteArray("png") << QSize(16, 16) << true;
        }
        QTest::newRow("drop panel picture")
            << source("app/images/panelinfo.png") << QByteArray("png") << QSize(64, 64) << false;
        QTest::newRow("About picture")
            << source("about/images/about.jpg") << QByteArray("jpeg") << QSize(256, 192) << false;
        QTest::newRow("busy picture")
            << source("app/images/busy.gif") << QByteArray("gif") << QSize(66, 66) << true;
    }
    void picture()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(bool, transparentGround);
        QImageReader reader(file);
        QCOMPARE(reader.format(), format);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), size);
        const int clear = countPixels(image, transparent);
        if (transparentGround)
            QVERIFY2(clear > 0, "no transparent ground");
        else
            QCOMPARE(clear, 0);
    }

    // The window turns the drop panel picture's pure white transparent: the ground must be
    // pure white, and the white arrow must not be, or it would vanish.
    void dropPanelPictureGroundIsPureWhite()
    {
        const QImage image(source("app/images/panelinfo.png"));
        QVERIFY(!image.isNull());
        for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
            QCOMPARE(image.pixelColor(corner), QColor(Qt::white));
        // what QPixmap::createMaskFromColor(Qt::white) makes of it in the window
        const QImage mask = image.createMaskFromColor(QColor(Qt::white).rgb(), Qt::MaskOutColor);
        const QPoint arrow(46, 44), disc(36, 50), folder(12, 30);
        for (const QPoint inside : {arrow, disc, folder})
            QVERIFY2(image.pixelColor(inside) != QColor(Qt::white),
                     qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
        QVERIFY(mask.pixelIndex(0, 0) != mask.pixelIndex(arrow));
        const QColor orange = image.pixelColor(disc);
        QVERIFY(orange.red() > 200 && orange.green() > 100 && orange.blue() < 80);
        const QColor blue = image.pixelColor(folder);
        QVERIFY(blue.blue() > 150 && blue.red() < 120);
    }

    // 12 frames of 100 ms, repeated without end, the brightest stroke a twelfth of a turn
    // further clockwise in each frame: one turn per 1.2 s.
    void busyPictureTurnsClockwise()
    {
        QImageReader reader(source("app/images/busy.gif"));
        QVERIFY(reader.supportsAnimation());
        QCOMPARE(reader.imageCount(), 12);
        QCOMPARE(reader.loopCount(), -1); // forever
        for (int frame = 0; frame < 12; ++frame) {
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(reader.nextImageDelay(), 100);
            for (const QPoint corner :
                 {QPoint(0, 0), QPoint(65, 0), QPoint(0, 65), QPoint(65, 65), QPoint(33, 33)})
                QCOMPARE(image.pixelColor(corner).alpha(), 0);
            double sumX = 0, sumY = 0;
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (fullRed(image.pixelColor(x, y))) {
                        sumX += x + 0.5 - 33;
                        sumY += y + 0.5 - 33;
                        ++count;
                    }
            QVERIFY2(count > 10, "no full red stroke");
            // clockwise from twelve o'clock, in degrees
            double angle = std::atan2(sumX / count, -sumY / count) * 180 / M_PI;
            if (angle < -5)
                angle += 360;
            QVERIFY2(std::abs(angle - 30 * frame) < 5,
                     qPrintable(QStringLiteral("frame %1 at %2 degrees").arg(frame).arg(angle)));
        }
    }

    // Five bars from red on the left to green on the right, on white.
    void aboutPictureBarsShadeRedToGreen()
    {
        const QImage image(source("about/images/about.jpg"));
        QVERIFY(!image.isNull());
        const QColor corner = image.pixelColor(250, 185);
        QVERIFY(corner.red() > 245 && corner.green() > 245 && corner.blue() > 245);
        int previousHue = -1;
        for (const int x : {45, 87, 129, 171, 213}) {
            const QColor bar = image.pixelColor(x, 168);
            QVERIFY2(bar.hsvSaturation() > 150, qPrintable(QString::number(x)));
            QVERIFY2(bar.hsvHue() > previousHue, qPrintable(QString::number(x)));
            previousHue = bar.hsvHue();
        }
        QVERIFY(image.pixelColor(45, 168).hsvHue() < 15); // red
        QVERIFY(std::abs(image.pixelColor(213, 168).hsvHue() - 130) < 30); // green
    }
};

QTEST_GUILESS_MAIN(TstPictures)
#include "tst_pictures.moc"
