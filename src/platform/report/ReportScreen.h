#pragma once
// The screen a report is shown on (the viewer attached to it), as the report's outputs see it.
class ReportScreen {
public:
    // A fresh generation on screen, from page 1.
    virtual void generate() = 0;
    // Another generation ran over the report's data (printing, an export): the pages not generated
    // yet must come from a fresh run.
    virtual void restartPendingPages() = 0;

protected:
    ~ReportScreen() = default;
};
