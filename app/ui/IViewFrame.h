#pragma once
// What the main view asks of the window around it: the status panes, the
// title and the two docking bars. The main frame implements it, so the view
// never needs the frame's own header.

#include <QString>

class CMeterToolbar;
class CVUBar;

class IViewFrame {
public:
    enum Pane { kMessage = 0, kFreq, kMag, kExtra, kEmail, kCorrection, kPublishing, kPaneCount };

    virtual ~IViewFrame() = default;
    virtual void SetPaneText(Pane pane, const QString& text) = 0;
    virtual void SetFrameTitle(const QString& title) = 0;
    virtual CMeterToolbar& MeterToolbar() = 0;
    virtual CVUBar& LevelMeterBar() = 0;
};
