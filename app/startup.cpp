#include "startup.h"

#include "languages.h"
#include "mainform.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTranslator>

QIcon ApplicationIcon() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter paint(&picture);
    paint.setRenderHint(QPainter::Antialiasing);
    paint.setPen(Qt::NoPen);
    paint.setBrush(QColor(0x1f, 0x5f, 0xa8));
    paint.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    // An antenna mast with two radio waves beside a letter Z.
    QPen wave(QColor(0xff, 0xd0, 0x40), 2.0);
    wave.setCapStyle(Qt::RoundCap);
    paint.setPen(wave);
    paint.setBrush(Qt::NoBrush);
    paint.drawLine(QPointF(24, 10), QPointF(24, 27));
    paint.drawArc(QRectF(19, 5, 10, 10), 30 * 16, 120 * 16);
    paint.drawArc(QRectF(16, 2, 16, 16), 35 * 16, 110 * 16);
    QPen letter(Qt::white, 3.0);
    letter.setJoinStyle(Qt::MiterJoin);
    paint.setPen(letter);
    QPainterPath z;
    z.moveTo(5, 9);
    z.lineTo(17, 9);
    z.lineTo(5, 25);
    z.lineTo(17, 25);
    paint.drawPath(z);
    paint.end();
    return QIcon(picture);
}

int RunApplication(int& argc, char** argv) {
    QApplication application(argc, argv);
    Guarded([&application] {
        // The file dialog is Qt's own: let it speak the desktop's language.
        QTranslator qtTexts;
        if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qtTexts);
        QApplication::setWindowIcon(ApplicationIcon());
        TMainForm window;
        MainForm = &window;
        window.show();
        QApplication::exec();
    });
    return 0;
}
