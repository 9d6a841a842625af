#pragma once
// One place that pulls in the GL entry points. GLEW loads everything beyond GL 1.1 on the host's context.
#include <GL/glew.h>
