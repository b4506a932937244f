#pragma once

// Key strokes sent to the system's input, so that the application in front receives them.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    // Ctrl down, V down, V up, Ctrl up. False when they could not be sent.
    virtual bool SendPaste() = 0;
};
