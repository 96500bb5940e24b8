#pragma once

class TForm_clip;
class TForm_crop;
class TForm_effect;
namespace jobs {
class JobListPane;
}
namespace media {
class Probe;
}
namespace preview {
class PreviewPlayer;
}

namespace editing {

// Each opens its window on the job of the first selected row (not a merged one), stopping the preview
// first, and on OK gives the job the edit and selects the row that shows it.

// Trims the job.
void clipSelectedJob(jobs::JobListPane& list, TForm_clip& window, preview::PreviewPlayer& player);
// Crops the job's picture.
void cropSelectedJob(jobs::JobListPane& list, TForm_crop& window, preview::PreviewPlayer& player);
// Sets picture effects on a job with a picture. The old-film texture plays in the window: `probe` opens it,
// and without it the window does not open.
void addEffectToSelectedJob(jobs::JobListPane& list, TForm_effect& window, preview::PreviewPlayer& player,
                            media::Probe& probe);

} // namespace editing
