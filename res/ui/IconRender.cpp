// Renders the program's SVG icon to a square PNG at build time:
//   kalvora-icon-render ICON.svg SIZE OUT.png

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kalvora-icon-render ICON.svg SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    QSvgRenderer svg{QString::fromLocal8Bit(argv[1])};
    if (!svg.isValid() || size < 1 || size > 4096) {
        std::fprintf(stderr, "kalvora-icon-render: cannot render %s at %s px\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, size, size));
    }
    // Written beside the target and renamed, so a failed run leaves no half file.
    const QString out = QString::fromLocal8Bit(argv[3]);
    const QString part = out + QStringLiteral(".part");
    if (!image.save(part, "PNG") || std::rename(part.toLocal8Bit().constData(), argv[3]) != 0) {
        std::fprintf(stderr, "kalvora-icon-render: cannot write %s\n", argv[3]);
        std::remove(part.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
