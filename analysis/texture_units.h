#pragma once
// The texture units of the programs an effect is made of (the effect, its pre pass and its state memory): every
// field and facility texture has one unit, the same in all three, so a sampler never depends on which pass set
// it. Internal passes number their own few inputs from unit 0, in the order their binding lists give them.
#include "sdk/gl.h"

constexpr GLuint kPictureUnit = 0;
constexpr GLuint kMaskFieldUnit = 1;
// The look fields (analysis/look_fields.h): the slopes here, the other three after the echo slots.
constexpr GLuint kLookFieldUnit = 2;
constexpr GLuint kMotionFieldUnit = 3;
constexpr GLuint kPreUnit = 4;
constexpr GLuint kPhysFieldUnit = 5;
constexpr GLuint kRevealFieldUnit = 6;
constexpr GLuint kPhysDispUnit = 7;
constexpr GLuint kStateUnit = 8;
// Echo slots, newest first, on four units from here.
constexpr GLuint kFirstEchoUnit = 9;
constexpr GLuint kLookEdgeFieldUnit = 13;
constexpr GLuint kTubeXFieldUnit = 14;
constexpr GLuint kTubeYFieldUnit = 15;
