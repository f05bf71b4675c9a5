#pragma once

#include <QColor>

namespace zun::ui {

// Colours that stay the same in light and dark mode and whatever the accent: everything else is
// drawn from the Palette (theme.h). The style sheet (resources/styles) names them as @name@.

// The program's own indigo: the default accent, the about page's glyphs and version, the help
// block's note.
inline const QColor kBrandIndigo{0x66, 0x7e, 0xea};
inline const QColor kInfoGlyph = kBrandIndigo;

// The round window buttons: fill, and fill under the pointer; their glyphs.
inline const QColor kCloseFill{0xff, 0x5f, 0x57};
inline const QColor kCloseHover{0xff, 0x3b, 0x30};
inline const QColor kMinimiseFill{0xff, 0xbd, 0x2e};
inline const QColor kMinimiseHover{0xff, 0x95, 0x00};
inline const QColor kMaximiseFill{0x28, 0xc9, 0x40};
inline const QColor kMaximiseHover{0x34, 0xc7, 0x59};
inline const QColor kWindowGlyph{0x66, 0x66, 0x66};

// The dark tip above the header's tools.
inline const QColor kDarkTip{0x30, 0x31, 0x33};

// Text on a filled button or notice.
inline const QColor kOnFill{0xff, 0xff, 0xff};
// Danger buttons: normal, under the pointer, disabled; the required mark.
inline const QColor kDanger{0xf5, 0x6c, 0x6c};
inline const QColor kDangerHover{0xf8, 0x98, 0x98};
inline const QColor kDangerDisabled{0xfa, 0xb6, 0xb6};
// Warning buttons and notices: normal, under the pointer, disabled.
inline const QColor kWarning{0xe6, 0xa2, 0x3c};
inline const QColor kWarningHover{0xee, 0xbe, 0x77};
inline const QColor kWarningDisabled{0xf3, 0xd1, 0x9e};

// The help block's text; the drawer's notes and the colour's text; drop-down chevrons.
inline const QColor kHelpText{0x33, 0x33, 0x33};
inline const QColor kMutedText{0x90, 0x93, 0x99};
// The colour swatch's frame, and the tick on a light colour in the picker.
inline const QColor kSwatchFrame{0xdc, 0xdf, 0xe6};
inline const QColor kLightColorMark{0x60, 0x62, 0x66};

}  // namespace zun::ui
