#pragma once

#include <QRect>
#include <string_view>

namespace quillory {

// Logical pixels are measured at 96 dpi: 1440 twips per inch make 15 twips per pixel.
inline constexpr int TwipsPerPixel = 15;

// A control's place in its container, in twips (1/1440 inch) as the window was designed. A width
// and height of 0 mean the control is sized to its text.
struct Placement {
  std::string_view name;
  int left;
  int top;
  int width = 0;
  int height = 0;
};

// How tall the strip of tab captions runs across the top of the tab control. The frames of the
// pages start 345 twips down at the least, so the strip ends a pixel above them.
inline constexpr int TabStripHeightTwips = 330;

// The design of the window. Window children are placed in the client area; tab page children
// relative to the tab control's top-left corner, the strip included; frame children relative to
// their frame, its caption included. "frmMain" holds the size of the client area.
inline constexpr Placement WindowLayout[] = {
    {"frmMain", 0, 0, 9150, 5490},

    {"SSTab1", 60, 0, 9000, 4650},
    {"Command2", 75, 4740, 1380, 390},
    {"Command3", 2460, 4740, 1380, 390},
    {"cmdSave", 3885, 4740, 1380, 390},
    {"chkDisplay", 5355, 4845, 1650, 210},
    {"Command1", 7680, 4740, 1380, 390},
    // The hint line under the buttons: what a compile wrote, what came back at start.
    {"lblHint", 60, 5175, 9000, 255},

    // Tab 0: Author/Map Information
    {"Frame1", 105, 360, 4485, 4170},
    {"Label1", 75, 315},
    {"txtMisc_0", 1335, 270, 2985, 315},
    {"Label2", 75, 750},
    {"txtMisc_1", 1335, 705, 2985, 315},
    {"Label3", 75, 1140},
    {"txtMisc_2", 1335, 1125, 2985, 315},
    {"Label4", 75, 1575},
    {"txtMisc_3", 1335, 1530, 2985, 315},
    {"Label16", 75, 1980},
    {"txtMisc_4", 1335, 1935, 2985, 315},
    {"Label5", 75, 2355},
    {"txtDesc", 1350, 2370, 3030, 1680},
    {"Frame2", 4650, 360, 4215, 4170},
    {"List1", 120, 285, 3975, 3375},
    {"Command5", 150, 3735, 1110, 360},
    {"cmdDel", 2970, 3735, 1110, 360},

    // Tab 1: Technical Information
    {"Frame3", 105, 345, 3720, 3150},
    {"Label6", 90, 345},
    {"cboSPlayer", 1605, 285, 1890, 315},
    {"Label7", 90, 780},
    {"cboCoop", 1605, 705, 1890, 315},
    {"Label8", 90, 1185},
    {"cboDM", 1605, 1110, 1890, 315},
    {"Label22", 90, 1605},
    {"cboBot", 1605, 1515, 1890, 315},
    {"Label9", 90, 2010},
    {"cboSounds", 1605, 1935, 1890, 315},
    {"Label10", 90, 2430},
    {"cboGraphics", 1605, 2340, 1890, 315},
    {"Label17", 90, 2790},
    {"txtMax", 1590, 2745, 1890, 300},
    {"Frame4", 3915, 345, 4965, 3165},
    {"Label15", 60, 405},
    {"txtConst_0", 1620, 360, 3225, 330},
    {"Label14", 60, 780},
    {"txtConst_1", 1620, 735, 3225, 330},
    {"Label12", 60, 1200},
    {"txtConst_2", 1620, 1110, 3225, 330},
    {"Label11", 60, 1560},
    {"txtConst_3", 1620, 1500, 3225, 330},
    {"Label18", 75, 1920},
    {"txtConst_4", 1620, 1890, 3225, 330},
    {"Label13", 60, 2325},
    {"cboIntended", 1620, 2280, 3225, 315},
    {"Label23", 60, 2730},
    {"cboMod", 1620, 2685, 3225, 315},
    {"Frame5", 90, 3510, 8760, 1065},
    {"List2", 135, 270, 7035, 645},
    {"Command6", 7290, 210, 1335, 360},
    {"Command7", 7290, 600, 1335, 360},

    // Tab 2: Notes and Legal stuff
    {"Frame6", 105, 375, 4320, 1770},
    {"txtNotes", 120, 270, 4020, 1365},
    {"Frame7", 105, 2145, 4335, 2400},
    {"txtLegal", 105, 240, 4050, 2055},
    {"Frame8", 4530, 375, 4305, 4170},
    {"List3", 150, 270, 4005, 3375},
    {"Command4", 150, 3705, 1365, 420},
    {"Command8", 2790, 3690, 1365, 420},

    // Tab 3: About
    {"Image1", 135, 435, 3000, 4080},
    {"lblversion", 285, 4095, 855, 210},
    {"Label19", 3165, 420},
    {"Label20", 3180, 720, 5595, 615},
    {"Label21", 3180, 1410, 5640, 840},
    {"Image2", 3990, 2835, 480, 480},
    {"lblOver", 4575, 2955, 2385, 285},
    {"Image3", 7035, 2835, 480, 480},
    {"lblKeys", 3180, 3420, 5640, 615},
    {"Label24", 3180, 4080, 5355, 210},
};

// Logical pixels from twips. Qt scales logical pixels on high-dpi screens.
int PixelsFromTwips(int twips);

// The placement of the control `name`. A name missing from the table is a fault in the program
// and stops it.
const Placement& PlacementOf(std::string_view name);

// The placement in logical pixels; an empty size for a control sized to its text.
QRect PixelRect(const Placement& placement);

}  // namespace quillory
