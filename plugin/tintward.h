#pragma once
#include "framework/fx_base.h"

// Keeps the colours of one chosen hue and turns every other colour into its grey luminance.
class VUVU_Tintward : public FXBase {
public:
    VUVU_Tintward();
    ~VUVU_Tintward() override;
};
