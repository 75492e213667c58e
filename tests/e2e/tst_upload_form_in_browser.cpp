// SPDX-License-Identifier: MIT
// The service's home page in the web engine the program embeds, used as a person would: the
// file chooser answered with a track, the form sent with its button, then the answer page
// and the result page with everything a walker looks for.
#include "AppTestSupport.h"
#include "local_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <memory>

using namespace AppTest;

namespace {

// A page whose file chooser a test answers: with one track, counting how often it is asked.
class TChoosingPage : public QWebEnginePage
{
public:
    explicit TChoosingPage(QObject *parent) : QWebEnginePage(parent) { }
    QString FTrack;
    int FAsked = 0;
    QStringList FAccepted;

protected:
    QStringList chooseFiles(FileSelectionMode, const QStringList &,
                            const QStringList &acceptedMimeTypes) override
    {
        ++FAsked;
        FAccepted = acceptedMimeTypes;
        return {FTrack};
    }
};

// What a script gives back in the page, waited for.
QVariant Evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    WaitUntil([&] { return done; });
    return result;
}

// The element's box in the view, from the page's own layout.
QRect BoxOf(QWebEnginePage *page, const QString &selector)
{
    const QJsonObject box
        = QJsonDocument::fromJson(
              Evaluate(page,
                       QStringLiteral("JSON.stringify(document.querySelector('%1')"
                                      ".getBoundingClientRect())")
                           .arg(selector))
                  .toString()
                  .toUtf8())
              .object();
    // CSS pixels are fractional; the view's are the same size here.
    const auto at = [&](const char *key) {
        return int(std::lround(box.value(QLatin1String(key)).toDouble()));
    };
    return QRect(at("x"), at("y"), at("width"), at("height"));
}

} // namespace

class TUploadFormTest : public QObject
{
    Q_OBJECT
private:
    torvel::test::LocalService FService;
    std::unique_ptr<QWebEngineView> FView;
    TChoosingPage *FPage = nullptr;

    // Waits for the page to finish loading an address whose path ends so.
    bool Loaded(QSignalSpy &spy, const QString &pathEnd)
    {
        return WaitUntil([&] {
            return !spy.isEmpty() && spy.last().at(0).toBool()
                && FPage->url().path().endsWith(pathEnd);
        });
    }

    QString Text(const QString &selector)
    {
        return Evaluate(
                   FPage,
                   QStringLiteral("(document.querySelector('%1') || {}).textContent").arg(selector))
            .toString();
    }
    int Count(const QString &selector)
    {
        return Evaluate(FPage,
                        QStringLiteral("document.querySelectorAll('%1').length").arg(selector))
            .toInt();
    }

    // The home page's form as a person uses it: the file field's chooser answered with
    // `track`, the form sent, the answer page read and its result link followed.
    void SendThroughTheFormAndOpenTheResult(const QString &track, const QString &name)
    {
        FPage->FTrack = QStringLiteral(TORVEL_SAMPLES "/") + track;
        QSignalSpy loads(FPage, &QWebEnginePage::loadFinished);

        FView->load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(FService.port())));
        QVERIFY(Loaded(loads, QStringLiteral("/")));
        QCOMPARE(Text(QStringLiteral("form.subida button")),
                 QString::fromUtf8("Calcular el índice"));

        // A click on the file field opens the chooser; the page then holds the track.
        QWidget *surface = FView->focusProxy();
        QVERIFY(surface);
        const QPoint field = BoxOf(FPage, QStringLiteral("#fichero")).center();
        QTest::mouseMove(surface, field);
        QTest::mouseClick(surface, Qt::LeftButton, {}, field);
        QVERIFY(WaitUntil([&] { return FPage->FAsked == 1; }));
        QVERIFY(FPage->FAccepted.contains(QStringLiteral(".gpx")));
        QVERIFY(WaitUntil([&] {
            return Evaluate(FPage,
                            QStringLiteral("document.getElementById('fichero').files.length"))
                       .toInt()
                == 1;
        }));
        QCOMPARE(Evaluate(FPage, QStringLiteral("document.getElementById('fichero').files[0].name"))
                     .toString(),
                 track);

        // The form's button sends it; the answer page names the track and links the result.
        loads.clear();
        const QPoint button = BoxOf(FPage, QStringLiteral("form.subida button")).center();
        QTest::mouseMove(surface, button);
        QTest::mouseClick(surface, Qt::LeftButton, {}, button);
        QVERIFY(Loaded(loads, QStringLiteral("/jom_e/resultado_e.asp")));
        QVERIFY(Text(QStringLiteral(".estado")).contains(name));
        QCOMPARE(Count(QStringLiteral("img[src=\"ico_oo.gif\"]")), 1);

        loads.clear();
        Evaluate(
            FPage,
            QStringLiteral("document.querySelector('a[href*=\"analizado_ifr.asp\"]').click()"));
        QVERIFY(Loaded(loads, QStringLiteral("/analizado_ifr.asp")));
    }

private slots:
    void initTestCase() { QVERIFY2(FService.port() > 0, FService.firstLine().c_str()); }

    void init()
    {
        FView = std::make_unique<QWebEngineView>();
        FPage = new TChoosingPage(FView.get());
        FView->setPage(FPage);
        // The program shows the result page about 800 px wide.
        FView->resize(800, 900);
        FView->show();
        QVERIFY(QTest::qWaitForWindowExposed(FView.get()));
    }

    void cleanup() { FView.reset(); }

    void SendsATrackAndShowsItsResult_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("climbs");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("splits");
        QTest::newRow("a loop over three passes")
            << QStringLiteral("tres-collados.gpx") << QStringLiteral("Vuelta de los Tres Collados")
            << 3 << QStringLiteral("7 h 35 min") << 20;
        QTest::newRow("a walk without altitudes or name")
            << QStringLiteral("paseo-sin-altitud.plt") << QStringLiteral("paseo-sin-altitud") << 0
            << QStringLiteral("al menos 1 h 50 min") << 8;
    }

    void SendsATrackAndShowsItsResult()
    {
        QFETCH(QString, track);
        QFETCH(QString, name);
        QFETCH(int, climbs);
        QFETCH(QString, time);
        QFETCH(int, splits);
        SendThroughTheFormAndOpenTheResult(track, name);
        if (QTest::currentTestFailed())
            return;
        QWidget *surface = FView->focusProxy();

        QCOMPARE(Text(QStringLiteral("h1")), name);
        QCOMPARE(Text(QStringLiteral(".tiempo .etiqueta")),
                 QStringLiteral("Tiempo estimado (DIN 33466)"));
        QCOMPARE(Text(QStringLiteral(".tiempo .valor")), time);
        QVERIFY(Text(QStringLiteral(".esfuerzo")).startsWith(QStringLiteral("Esfuerzo: ")));
        QVERIFY(Text(QStringLiteral(".contrario h2")) == QStringLiteral("En sentido contrario"));
        QCOMPARE(Count(QStringLiteral("figure#mapa svg.mapa-dibujo")), 3);
        QCOMPARE(Count(QStringLiteral(".subidas tbody tr")), climbs);
        QCOMPARE(Count(QStringLiteral(".subidas tr.mas-empinada")), climbs > 0 ? 1 : 0);
        // One row a kilometre, with the time on the track's clock; from the distance alone
        // without altitudes.
        QCOMPARE(Count(QStringLiteral(".parciales tbody tr")), splits);
        QCOMPARE(Text(QStringLiteral(".parciales thead")).contains(QStringLiteral("transcurrido")),
                 true);
        // Both tracks have times: the walker's own pace, in its words as said; but none
        // against a time that is only a lower bound.
        const QString pace = Text(QStringLiteral(".ritmo"));
        if (time.startsWith(QStringLiteral("al menos")))
            QVERIFY2(pace.isEmpty(), qPrintable(pace));
        else
            QVERIFY2(QRegularExpression(
                         QString::fromUtf8("^Tu ritmo: un [0-9]+ % más (rápido|lento) que el "
                                           "tiempo estimado$"))
                         .match(pace)
                         .hasMatch(),
                     qPrintable(pace));
        // At the program's width nothing runs off the side, and the map stands beside the
        // profile.
        QVERIFY(Evaluate(FPage,
                         QStringLiteral("document.documentElement.scrollWidth "
                                        "<= document.documentElement.clientWidth"))
                    .toBool());
        const QRect profile = BoxOf(FPage, QStringLiteral(".perfil figure"));
        const QRect map = BoxOf(FPage, QStringLiteral("#mapa"));
        QVERIFY(map.left() >= profile.right());
        QVERIFY(map.top() < profile.bottom());
        // The page's script runs in the program's web view: pointing at the profile marks
        // the point on the map (a track without altitudes has no curve to point at).
        if (time.startsWith(QStringLiteral("al menos")))
            return;
        const QRect drawing = BoxOf(FPage, QStringLiteral("#perfil-ancho"));
        const QPoint along(drawing.left() + drawing.width() / 2, drawing.center().y());
        QTest::mouseMove(surface, along);
        QVERIFY(WaitUntil([&] {
            return Evaluate(FPage,
                            QStringLiteral("document.querySelector('#mapa-ancho .marca-lectura')"
                                           ".getAttribute('visibility')"))
                       .toString()
                == QStringLiteral("visible");
        }));
    }
};

int main(int argc, char **argv)
{
    return RunTests(argc, argv, [](int ac, char **av) {
        TUploadFormTest test;
        return QTest::qExec(&test, ac, av);
    });
}

#include "tst_upload_form_in_browser.moc"
