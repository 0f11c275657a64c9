#pragma once

class QWidget;
class OrbWindow;

namespace gallery {

// Every widget and control of the style library in one frameless window, in fixed states, so
// that a screenshot can be compared between runs and styles.
OrbWindow* buildGallery();

// Every picture of the library, each at its own size (the timeline's small tiles enlarged).
QWidget* buildPictureSheet(QWidget* parent);

// The resource paths of the library's pictures, in the order the sheet shows them.
const char* const* picturePaths(int* count);

} // namespace gallery
