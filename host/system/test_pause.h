#pragma once
// A pause at a named point of a run, for the tests that must act at exactly that point (send a signal while a
// frame is written, make the output appear before it is given its name) without guessing at times. With
// FXHOST_TEST_PAUSE=NAME:FILE in the environment, the first time the run reaches NAME it creates FILE and waits
// until FILE is removed; without the variable (as for every user) it returns at once.
void TestPause(const char* name);
