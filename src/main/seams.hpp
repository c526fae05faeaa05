// The App's place for the voice link, held as the value it is while voice chat is not part
// of the game yet: no link. The type keeps only what the frame reads of it, so the real one
// drops in here.
#pragma once

namespace app::seam {

struct VoiceLink {};   // the voice chat link

}  // namespace app::seam
