#pragma once
// GIF encoding through giflib (Qt reads GIF but cannot write it).
#include <QImage>
#include <QIODevice>
#include <QString>

namespace platform {

// One frame, 8 bits per pixel. A picture of at most 256 colours keeps them
// exactly; more are reduced to 256 by giflib's median cut. Alpha is ignored.
bool WriteGif(const QImage& AImage, QIODevice& AOut, QString& AError);

}  // namespace platform
