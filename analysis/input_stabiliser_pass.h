#pragma once
#include "framework/fullscreen_pass.h"

// Smooths the host input (inputTex, whole allocated texture) against the previous stabilised picture
// (prevTex) into target. maxU/maxV: the picture's part of the input; amin: SmoothingFloor of "Edge_Smooth";
// warm: 1 once prevTex holds a real frame.
void RunInputStabiliserPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                            GLuint inputTex, GLuint prevTex, float maxU, float maxV, float amin, float warm,
                            const SavedViewport& restore);
