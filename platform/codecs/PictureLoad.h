#pragma once
// Whole pictures opened off the window's thread: a large one takes seconds
// to decode, and the live picture and the windows must keep moving meanwhile.
#include <QImage>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>

namespace platform {

class Bitmap32;

// Decodes AFileName as LoadPicture does, on one worker shared by every such
// load: loads queue, so two whole pictures are never decoded (and held) at
// once. A busy cursor shows the wait. ADone then runs on AContext's thread
// with the picture, or with the load's exception (an EPictureError) and an
// empty picture; never when AContext is gone by then (nor is a load that
// has not started yet made).
void LoadPictureLater(const QString& AFileName, QObject* AContext,
                      std::function<void(QImage&& APicture, std::exception_ptr AError)> ADone);
void LoadPictureLater(const QString& AFileName, QObject* AContext,
                      std::function<void(Bitmap32&& APicture, std::exception_ptr AError)> ADone);

}  // namespace platform
