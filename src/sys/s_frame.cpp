// s_frame.cpp: the frame record (see s_frame.h).
#include "sys/s_frame.h"

SYS_frame_s g_frame;
