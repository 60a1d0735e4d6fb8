// The input callbacks that every front end calls with its key and mouse events, in GLUT's codes.
// They need no GLUT header: the few GLUT constants they use are fixed values.
#pragma once

constexpr int kGlutDown = 0;
constexpr int kGlutUp = 1;

void keyboard(unsigned char key, int x, int y);
void keyboardUp(unsigned char key, int x, int y);
void special(int key, int x, int y);
void specialUp(int key, int x, int y);
void processMouse(int button, int state, int x, int y);
void processMouseActiveMotion(int x, int y);
void processMousePassiveMotion(int x, int y);
void processMouseEntry(int state);
