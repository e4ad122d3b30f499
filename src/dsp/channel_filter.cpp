/*
 * Turns Hz edges into fractions of Fv and designs the response with a normalised tap count,
 * keeping the filter's history.
 */
#include "dsp/channel_filter.h"

#include "dsp/mode_table.h"

namespace zv {

void ChannelFilter::Redesign(double loHz, double hiHz, double fvSps, int taps,
                             ChannelResponseDesigner& designer) noexcept {
  designer.Design(loHz / fvSps, hiHz / fvSps, NormaliseMfTaps(taps), filter_.Response());
}

}  // namespace zv
