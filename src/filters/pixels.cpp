#include "filters/pixels.hpp"
