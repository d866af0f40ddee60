#ifndef KXTESTCONTRAST_H
#define KXTESTCONTRAST_H

#include "host/kxnotetheme.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>

// The background (the region's most frequent colour) and the colour that stands out
// from it most among those drawn at least a few times: the text's own colour.
inline double kxTextContrast(const QImage& image, const QRect& region, QColor* pBackground = nullptr)
{
    QHash<QRgb, int> counts;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= 3)
            best = std::max(best, KXNoteTheme::contrast(QColor(background), QColor(it.key())));
    }
    if (pBackground)
        *pBackground = QColor(background);
    return best;
}

#endif
