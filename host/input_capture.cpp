// PLACEHOLDER: replaced by the input and time work.
#include "host/input_capture.h"
void keyboard(unsigned char, int, int) {}
void keyboardUp(unsigned char, int, int) {}
void special(int, int, int) {}
void specialUp(int, int, int) {}
void processMouse(int, int, int, int) {}
void processMouseActiveMotion(int, int) {}
void processMousePassiveMotion(int, int) {}
void processMouseEntry(int) {}
