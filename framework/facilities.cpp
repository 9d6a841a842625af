// History, pre pass and state memory: the framework's optional facilities.
#include "framework/fx_base.h"

void FXBase::RunHistoryCapture(FrameContext& frame) {}

void FXBase::RunPrePass(FrameContext& frame) {}

void FXBase::RunStatePasses(FrameContext& frame) {}

void FXBase::BindFacilityTextures(ffglex::Shader& program, const FrameContext& frame, bool withState, bool withPre) {}

void FXBase::UnbindFacilityTextures(bool withState, bool withPre) {}
