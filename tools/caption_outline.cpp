// Writes the outline of the loading screen's caption as C++ source, so that the screen's first
// frame needs no font: finding and opening fonts is most of a cold start's first paint.
//
//   build/dev/tools/caption_outline > src/ui/widgets/loading_caption_outline.h
//
// Run it with the fonts the program is meant for installed (fonts-noto-cjk); the caption is drawn
// as this program sees the application's font at the caption's size and weight.
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QFont font = QGuiApplication::font();
  font.setPixelSize(15);
  font.setWeight(QFont::Medium);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  const QString caption = QStringLiteral("正在加载...");
  const QFontMetricsF metrics(font);
  // Laid out as QPainter::drawText lays out one line: the fonts the text falls back to set the
  // baseline, and the line's natural width centres it.
  QTextLayout layout(caption, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(10000);
  layout.endLayout();
  QPainterPath path;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i]));
    }
  }
  std::printf(
      "// The outline of the loading screen's caption, \"正在加载...\", with its line height and "
      "width.\n// Made by tools/caption_outline.cpp; make it again there rather than editing it.\n"
      "#pragma once\n\n#include <QtGlobal>\n\nnamespace zun::ui {\n\nstruct OutlinePoint {\n"
      "  char kind;  // M: move to, L: line to, C and D: a curve's two control points, then its "
      "end\n  float x;\n  float y;\n};\n\n");
  std::printf("// From \"%s\" at 15 px, weight 500, spacing 0.5 px.\n",
              qPrintable(QFontInfo(font).family()));
  std::printf("constexpr qreal kCaptionHeight = %.4f;\n", metrics.height());
  std::printf("constexpr qreal kCaptionWidth = %.4f;\n", line.naturalTextWidth());
  std::printf("constexpr bool kCaptionWinding = %s;\n",
              path.fillRule() == Qt::WindingFill ? "true" : "false");
  std::printf("// clang-format off\nconstexpr OutlinePoint kCaptionOutline[] = {\n");
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const char kind = e.type == QPainterPath::MoveToElement    ? 'M'
                      : e.type == QPainterPath::LineToElement  ? 'L'
                      : e.type == QPainterPath::CurveToElement ? 'C'
                                                               : 'D';
    std::printf("    {'%c', %.3ff, %.3ff},\n", kind, e.x, e.y);
  }
  std::printf("};\n// clang-format on\n\n}  // namespace zun::ui\n");
  return 0;
}
