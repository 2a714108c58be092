// Draws the program's pictures and writes them as PNG files:
//   pictures/<button>.png, <button>@2x.png   the seven picture buttons
//                                            (Start 48 px, the others 32 px)
//   pictures/title.png, title@2x.png         the title band (664 x 56)
//   icons/ombrel.png, ombrel-48.png          the application icon
// into the data folder given as the only argument (default: the source
// tree's data folder). Every picture is drawn on a grid of its own units
// and scaled, so each @2x file is the same drawing at twice the size.
//
// icons/ombrel.svg is written by hand on the same 256-unit grid as
// DrawAppIcon below: change both together.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

using Drawing = std::function<void(QPainter&)>;

// A colour drawn lighter at the top and darker at the bottom, with an edge.
struct Shade {
  QColor top;
  QColor bottom;
  QColor edge;
};

const Shade kGreen{QColor(0x62cf70), QColor(0x2a9a3b), QColor(0x1f7d2d)};
const Shade kRed{QColor(0xf2745f), QColor(0xc9341f), QColor(0xa52715)};
const Shade kAmber{QColor(0xffc750), QColor(0xe88d0a), QColor(0xc07004)};
const Shade kBlue{QColor(0x62adf2), QColor(0x2a6ec4), QColor(0x1d56a0)};
const Shade kFilm{QColor(0x4b5668), QColor(0x2b323f), QColor(0x222833)};
const Shade kFilmWindow{QColor(0xb4dcff), QColor(0x5a9fe6), QColor(0x4a8ad0)};
const Shade kTile{QColor(0x4590e4), QColor(0x1a4c98), QColor(0x153f80)};
const Shade kArrow{QColor(0xffb84d), QColor(0xf07510), QColor(0xd0600a)};
const QColor kSprocketHole(0xe9eef5);
const QColor kGlyph(Qt::white);

QLinearGradient VerticalGradient(const Shade& shade, qreal top, qreal bottom) {
  QLinearGradient gradient(0, top, 0, bottom);
  gradient.setColorAt(0, shade.top);
  gradient.setColorAt(1, shade.bottom);
  return gradient;
}

// ---------------------------------------------------------------------------
// Button pictures, on a 32-unit grid.

constexpr qreal kButtonGrid = 32;

// A round button face filling the picture.
void DrawDisc(QPainter& painter, const Shade& shade) {
  const QRectF disc(1.5, 1.5, 29, 29);
  painter.setPen(QPen(shade.edge, 1));
  painter.setBrush(VerticalGradient(shade, disc.top(), disc.bottom()));
  painter.drawEllipse(disc);
}

// A white shape with slightly rounded corners.
void DrawGlyph(QPainter& painter, const QPolygonF& shape) {
  painter.setPen(QPen(kGlyph, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(kGlyph);
  painter.drawPolygon(shape);
}

void DrawGlyphBar(QPainter& painter, const QRectF& bar, qreal radius) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(kGlyph);
  painter.drawRoundedRect(bar, radius, radius);
}

// A piece of film with sprocket holes and two frames, the left part of the
// file pictures.
void DrawFilmFrame(QPainter& painter) {
  const QRectF body(3, 3.5, 20, 25);
  painter.setPen(Qt::NoPen);
  painter.setBrush(VerticalGradient(kFilm, body.top(), body.bottom()));
  painter.drawRoundedRect(body, 2.5, 2.5);
  painter.setBrush(kSprocketHole);
  for (int hole = 0; hole < 4; ++hole) {
    const qreal top = 5.75 + hole * 6;
    painter.drawRoundedRect(QRectF(4.75, top, 2.5, 2.5), 0.6, 0.6);
    painter.drawRoundedRect(QRectF(18.75, top, 2.5, 2.5), 0.6, 0.6);
  }
  painter.setBrush(VerticalGradient(kFilmWindow, body.top(), body.bottom()));
  painter.drawRoundedRect(QRectF(9, 5.5, 8, 9.75), 1, 1);
  painter.drawRoundedRect(QRectF(9, 16.75, 8, 9.75), 1, 1);
}

// A sheet with lines: the job list.
void DrawListSheet(QPainter& painter) {
  const QRectF sheet(3.5, 3.5, 19, 25);
  painter.setPen(QPen(QColor(0x7d8898), 1));
  painter.setBrush(QColor(0xfbfcfe));
  painter.drawRoundedRect(sheet, 2, 2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x8a95a6));
  for (int line = 0; line < 4; ++line) {
    painter.drawRoundedRect(QRectF(7, 7.5 + line * 4.5, 12, 2), 1, 1);
  }
}

constexpr QPointF kBadgeCentre(23, 23);

// A small round sign at the lower right, ringed in white so that it stands
// off what lies under it.
void DrawBadge(QPainter& painter, const Shade& shade) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(kBadgeCentre, 8.5, 8.5);
  painter.setPen(QPen(shade.edge, 0.8));
  painter.setBrush(VerticalGradient(shade, kBadgeCentre.y() - 7.5, kBadgeCentre.y() + 7.5));
  painter.drawEllipse(kBadgeCentre, 7.4, 7.4);
}

void DrawBadgeMinus(QPainter& painter) {
  DrawGlyphBar(painter, QRectF(kBadgeCentre.x() - 4.5, kBadgeCentre.y() - 1.3, 9, 2.6), 0.8);
}

void DrawBadgePlus(QPainter& painter) {
  DrawBadgeMinus(painter);
  DrawGlyphBar(painter, QRectF(kBadgeCentre.x() - 1.3, kBadgeCentre.y() - 4.5, 2.6, 9), 0.8);
}

void DrawBadgeCross(QPainter& painter) {
  painter.save();
  painter.translate(kBadgeCentre);
  painter.rotate(45);
  painter.translate(-kBadgeCentre);
  DrawBadgePlus(painter);
  painter.restore();
}

const QPolygonF kPlayTriangle{{QPointF(12.5, 9), QPointF(12.5, 23), QPointF(23.8, 16)}};

void DrawAdd(QPainter& painter) {
  DrawFilmFrame(painter);
  DrawBadge(painter, kGreen);
  DrawBadgePlus(painter);
}

void DrawRemove(QPainter& painter) {
  DrawFilmFrame(painter);
  DrawBadge(painter, kRed);
  DrawBadgeMinus(painter);
}

void DrawClear(QPainter& painter) {
  DrawListSheet(painter);
  DrawBadge(painter, kRed);
  DrawBadgeCross(painter);
}

void DrawStart(QPainter& painter) {
  DrawDisc(painter, kGreen);
  DrawGlyph(painter, kPlayTriangle);
}

void DrawStop(QPainter& painter) {
  DrawDisc(painter, kRed);
  DrawGlyphBar(painter, QRectF(10.5, 10.5, 11, 11), 1.5);
}

void DrawPause(QPainter& painter) {
  DrawDisc(painter, kAmber);
  DrawGlyphBar(painter, QRectF(10.5, 9.5, 3.8, 13), 1);
  DrawGlyphBar(painter, QRectF(17.7, 9.5, 3.8, 13), 1);
}

// A bar and the play triangle, in another colour than Start.
void DrawResume(QPainter& painter) {
  DrawDisc(painter, kBlue);
  DrawGlyphBar(painter, QRectF(9.3, 9.5, 3.2, 13), 0.9);
  DrawGlyph(painter, QPolygonF{{QPointF(15.3, 9.6), QPointF(15.3, 22.4), QPointF(24, 16)}});
}

struct ButtonPicture {
  const char* name;
  int pixels;  // at the normal density
  void (*draw)(QPainter&);
};

const ButtonPicture kButtonPictures[] = {
    {"add", 32, DrawAdd},       {"remove", 32, DrawRemove}, {"clear", 32, DrawClear},
    {"start", 48, DrawStart},   {"stop", 32, DrawStop},     {"pause", 32, DrawPause},
    {"resume", 32, DrawResume},
};

// ---------------------------------------------------------------------------
// Application icon, on a 256-unit grid (the grid of icons/ombrel.svg).

constexpr qreal kIconGrid = 256;

void DrawIconTile(QPainter& painter) {
  const QRectF tile(16, 16, 224, 224);
  painter.setPen(Qt::NoPen);
  painter.setBrush(VerticalGradient(kTile, tile.top(), tile.bottom()));
  painter.drawRoundedRect(tile, 44, 44);
}

void DrawFilmPiece(QPainter& painter) {
  const QRectF body(40, 56, 128, 144);
  painter.setPen(Qt::NoPen);
  painter.setBrush(VerticalGradient(kFilm, body.top(), body.bottom()));
  painter.drawRoundedRect(body, 14, 14);
  painter.setBrush(kSprocketHole);
  for (int hole = 0; hole < 5; ++hole) {
    const qreal top = 64 + hole * 28;
    painter.drawRoundedRect(QRectF(50, top, 16, 16), 3, 3);
    painter.drawRoundedRect(QRectF(142, top, 16, 16), 3, 3);
  }
  painter.setBrush(VerticalGradient(kFilmWindow, body.top(), body.bottom()));
  painter.drawRoundedRect(QRectF(76, 68, 56, 56), 6, 6);
  painter.drawRoundedRect(QRectF(76, 132, 56, 56), 6, 6);
}

const QPolygonF kArrowOutline{{QPointF(104, 132), QPointF(164, 132), QPointF(164, 104),
                               QPointF(216, 150), QPointF(164, 196), QPointF(164, 168),
                               QPointF(104, 168)}};

// The arrow leaving the film: the conversion. halo rings it off the film.
void DrawArrow(QPainter& painter, const QColor& halo) {
  painter.setPen(QPen(halo, 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(halo);
  painter.drawPolygon(kArrowOutline);
  painter.setPen(QPen(kArrow.edge, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(VerticalGradient(kArrow, 104, 196));
  painter.drawPolygon(kArrowOutline);
}

void DrawMotif(QPainter& painter, const QColor& halo) {
  DrawFilmPiece(painter);
  DrawArrow(painter, halo);
}

void DrawAppIcon(QPainter& painter) {
  DrawIconTile(painter);
  DrawMotif(painter, Qt::white);
}

// ---------------------------------------------------------------------------
// Title band of the main window, on a 664 x 56 grid (its size in the window).

constexpr QSizeF kTitleGrid(664, 56);
const QString kProductMark = QStringLiteral("Ombrel");
const QString kProductName = QStringLiteral(" PSP Video Converter");
constexpr qreal kTitleTextLeft = 64;
constexpr qreal kTitleBaseline = 36;

void DrawTitleBand(QPainter& painter) {
  const QRectF band(QPointF(0, 0), kTitleGrid);
  QLinearGradient across(0, 0, band.width(), 0);
  across.setColorAt(0, QColor(0x14304f));
  across.setColorAt(0.6, QColor(0x1d5587));
  across.setColorAt(1, QColor(0x2a78b6));
  painter.fillRect(band, across);
  QLinearGradient gloss(0, 0, 0, band.height());
  gloss.setColorAt(0, QColor(255, 255, 255, 34));
  gloss.setColorAt(0.5, QColor(255, 255, 255, 8));
  gloss.setColorAt(0.5001, QColor(255, 255, 255, 0));
  gloss.setColorAt(1, QColor(0, 0, 0, 24));
  painter.fillRect(band, gloss);
  QLinearGradient accent(0, 0, band.width(), 0);
  accent.setColorAt(0, kArrow.bottom);
  accent.setColorAt(1, QColor(kArrow.top.red(), kArrow.top.green(), kArrow.top.blue(), 60));
  painter.fillRect(QRectF(0, band.height() - 2, band.width(), 2), accent);
}

// A faint strip of film running out at the right end of the band, fading in
// from the left.
void DrawTitleFilmStrip(QPainter& painter) {
  constexpr qreal kStart = 470;
  constexpr qreal kFrameStep = 34;
  const auto faint = [&](qreal x, int alpha) {
    const qreal fade = std::clamp((x - kStart) / (kTitleGrid.width() - kStart), 0.0, 1.0);
    return QColor(255, 255, 255, static_cast<int>(alpha * fade));
  };
  painter.setPen(Qt::NoPen);
  for (qreal x = kStart; x < kTitleGrid.width(); x += kFrameStep / 3) {
    painter.setBrush(faint(x, 60));
    painter.drawRoundedRect(QRectF(x, 7, 5, 5), 1, 1);
    painter.drawRoundedRect(QRectF(x, 44, 5, 5), 1, 1);
  }
  for (qreal x = kStart; x < kTitleGrid.width(); x += kFrameStep) {
    painter.setBrush(faint(x, 30));
    painter.drawRoundedRect(QRectF(x, 16, kFrameStep - 5, 24), 2, 2);
  }
}

void DrawTitleMotif(QPainter& painter) {
  painter.save();
  painter.translate(6, 3);
  painter.scale(50 / kIconGrid, 50 / kIconGrid);
  DrawMotif(painter, QColor(0x14304f));
  painter.restore();
}

QFont TitleFont(qreal pixelSize, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(static_cast<int>(pixelSize));
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// Text with a soft shadow one unit below it.
void DrawShadowedText(QPainter& painter, QPointF baseline, const QString& text,
                      const QColor& colour) {
  painter.setPen(QColor(0, 0, 0, 110));
  painter.drawText(baseline + QPointF(0, 1.2), text);
  painter.setPen(colour);
  painter.drawText(baseline, text);
}

void DrawTitleText(QPainter& painter) {
  const QFont nameFont = TitleFont(25, true);
  painter.setFont(nameFont);
  const QFontMetricsF nameMetrics(nameFont);
  const QPointF markAt(kTitleTextLeft, kTitleBaseline);
  DrawShadowedText(painter, markAt, kProductMark, kArrow.top);
  const QPointF nameAt = markAt + QPointF(nameMetrics.horizontalAdvance(kProductMark), 0);
  DrawShadowedText(painter, nameAt, kProductName, Qt::white);
}

void DrawTitle(QPainter& painter) {
  DrawTitleBand(painter);
  DrawTitleFilmStrip(painter);
  DrawTitleMotif(painter);
  DrawTitleText(painter);
}

// ---------------------------------------------------------------------------
// Writing.

QImage Render(QSizeF grid, QSize pixels, const Drawing& draw) {
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
  painter.scale(pixels.width() / grid.width(), pixels.height() / grid.height());
  draw(painter);
  return image;
}

void Save(const QImage& image, const fs::path& file) {
  fs::create_directories(file.parent_path());
  const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
  if (!straight.save(QString::fromStdString(file.string()), "PNG")) {
    throw std::runtime_error("cannot write " + file.string());
  }
  std::cout << file.string() << "  " << image.width() << " x " << image.height() << '\n';
}

// name.png at the given size and name@2x.png at twice the size.
void SaveBothDensities(const fs::path& folder, const std::string& name, QSizeF grid, QSize pixels,
                       const Drawing& draw) {
  Save(Render(grid, pixels, draw), folder / (name + ".png"));
  Save(Render(grid, pixels * 2, draw), folder / (name + "@2x.png"));
}

void WritePictures(const fs::path& dataFolder) {
  const fs::path pictures = dataFolder / "pictures";
  for (const ButtonPicture& button : kButtonPictures) {
    SaveBothDensities(pictures, button.name, QSizeF(kButtonGrid, kButtonGrid),
                      QSize(button.pixels, button.pixels), button.draw);
  }
  SaveBothDensities(pictures, "title", kTitleGrid, kTitleGrid.toSize(), DrawTitle);

  const fs::path icons = dataFolder / "icons";
  const QSizeF iconGrid(kIconGrid, kIconGrid);
  Save(Render(iconGrid, QSize(256, 256), DrawAppIcon), icons / "ombrel.png");
  Save(Render(iconGrid, QSize(48, 48), DrawAppIcon), icons / "ombrel-48.png");
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const fs::path dataFolder = argc > 1 ? fs::path(argv[1]) : fs::path(OMBREL_DATA_FOLDER);
  try {
    WritePictures(dataFolder);
  } catch (const std::exception& error) {
    std::cerr << "make_pictures: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
