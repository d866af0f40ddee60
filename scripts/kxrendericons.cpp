// Renders the SVG drawings under scripts/icons to the PNG resources of ui/.
// Usage: kxrendericons SRC.svg OUT.png WIDTH HEIGHT [SRC OUT W H ...]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

static bool renderOne(const QString& sSrc, const QString& sOut, int nWidth, int nHeight)
{
    QSvgRenderer renderer(sSrc);
    if (!renderer.isValid() || nWidth <= 0 || nHeight <= 0)
        return false;
    QImage image(nWidth, nHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();
    // Metadata-free, fully compressed output keeps the files small and reproducible.
    return image.convertToFormat(QImage::Format_ARGB32).save(sOut, "PNG", 0);
}

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() % 4 != 0) {
        std::fprintf(stderr, "usage: kxrendericons SRC.svg OUT.png WIDTH HEIGHT ...\n");
        return 2;
    }
    int nFailed = 0;
    for (int i = 0; i < args.size(); i += 4) {
        if (!renderOne(args[i], args[i + 1], args[i + 2].toInt(), args[i + 3].toInt())) {
            std::fprintf(stderr, "cannot render %s\n", qPrintable(args[i]));
            ++nFailed;
        }
    }
    return nFailed == 0 ? 0 : 1;
}
