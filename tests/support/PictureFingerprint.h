// A fingerprint of a picture's pixels: its size and every visible byte of every row, so that two
// drawings compare pixel for pixel without keeping reference images.
#pragma once

#include <QImage>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qttest {

inline std::string PictureFingerprint(const QImage& image) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](unsigned char b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    // Read in place: a copy would share the picture's pixels and make its next drawing copy them.
    const QImage converted =
        image.format() == QImage::Format_RGB32 ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    const QImage& rgb = converted.isNull() ? image : converted;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = row[x];
            mix(static_cast<unsigned char>(qRed(c)));
            mix(static_cast<unsigned char>(qGreen(c)));
            mix(static_cast<unsigned char>(qBlue(c)));
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d:%016llx", rgb.width(), rgb.height(), static_cast<unsigned long long>(h));
    return text;
}

}  // namespace qttest
