/*
 * Supplies the drawing parts that scene renderers are built from: checked skin access, an animated
 * image strip, a text line and a control that passes its drawing to a function. A strip gets its
 * image, loop flag and play time, is started with play, and then advances through update; draw
 * picks the frame from the time passed.
 */
#include "Gui/scene/internal.h"

#include <algorithm>

#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "ostra/exception.h"
#include "ostra/lark/gui/skin.h"

namespace ostra::varnwick::gui::detail {

ostra::lark::Skin& common_skin() {
    ostra::lark::Skin* skin = ostra::lark::Skin::common_skin();
    if (!skin)
        OSTRA_THROW_RUNTIME("The common skin is not loaded");
    return *skin;
}

ostra::lark::Skin& language_skin() {
    ostra::lark::Skin* skin = ostra::lark::Skin::language_skin();
    if (!skin)
        OSTRA_THROW_RUNTIME("The language skin is not loaded");
    return *skin;
}

// Leaves the strip rewound and stopped, so play has to follow, as in load_strip.
void Strip::set_animation(boost::shared_ptr<Lark::Image> image) {
    image_ = std::move(image);
    time_ = 0.0f;
    playing_ = false;
}

void Strip::play() noexcept {
    time_ = 0.0f;
    playing_ = true;
}

// Rewinds to the first frame, whereas a strip that runs out keeps its end time and so its last
// frame.
void Strip::stop() noexcept {
    time_ = 0.0f;
    playing_ = false;
}

void Strip::update(float dt) {
    if (!playing_)
        return;
    time_ += dt;
    if (time_ < play_time_)
        return;
    // Subtracting whole rounds keeps the remainder: with a play time of 1, a time of 3.25 becomes
    // 0.25. A play time of 0 must not get here, as the loop would not end.
    if (loop_ && play_time_ > 0.0f) {
        while (time_ >= play_time_)
            time_ -= play_time_;
        return;
    }
    time_ = play_time_;
    playing_ = false;
}

int Strip::frame_count() const noexcept {
    if (!image_ || image_->mNumRows < 1 || image_->mNumCols < 1)
        return 0;
    return image_->mNumRows * image_->mNumCols;
}

int Strip::current_frame() const noexcept {
    const int count = frame_count();
    if (count == 0)
        return 0;
    if (play_time_ <= 0.0f)
        return time_ > 0.0f ? count - 1 : 0;
    // With 8 frames over 2 seconds a frame lasts 0.25, so time 0.6 gives frame 2. At time 2.0 the
    // division gives 8, which the clamp brings back to 7.
    const int frame = static_cast<int>(std::max(time_, 0.0f) / (play_time_ / static_cast<float>(count)));
    return std::clamp(frame, 0, count - 1);
}

int Strip::frame_width() const noexcept {
    return image_ ? image_->GetCelWidth() : 0;
}
int Strip::frame_height() const noexcept {
    return image_ ? image_->GetCelHeight() : 0;
}

void Strip::draw(Lark::Graphics& g) const {
    if (!visible_ || frame_count() == 0)
        return;
    // Time is above 0 here after a run to the end, but 0 after stop or before play, so hiding
    // affects the strip that has run out.
    if (!playing_ && hide_when_stopped_ && time_ > 0.0f)
        return;
    const int frame = current_frame();
    const int w = frame_width(), h = frame_height();
    // Frames are numbered row by row: with 4 columns, frame 5 lies in column 1 of row 1.
    const Lark::Rect src((frame % image_->mNumCols) * w, (frame / image_->mNumCols) * h, w, h);
    const int mode = g.GetDrawMode();
    if (additive_)
        g.SetDrawMode(1);
    if (rotation_ != 0.0f)
        g.DrawImageRotated(image_.get(), x_, y_, rotation_, w * 0.5f, h * 0.5f, &src);
    else
        g.DrawImageF(image_.get(), x_, y_, src);
    // Restores the mode found on entry, so additive drawing does not carry over to what is drawn
    // next.
    g.SetDrawMode(mode);
}

// Sets the rows and, on request, the single column on the image itself, so other holders of the
// same image see them too. A missing image is returned as null, which a Strip treats as having no
// frames.
boost::shared_ptr<Lark::Image> strip_image(ostra::lark::Skin& skin, const std::string& path, bool one_column,
                                           const char* rows_name) {
    boost::shared_ptr<Lark::Image> image = skin.image_at_path(path);
    if (!image)
        return image;
    // A row count below 1 would leave the image without frames (and frame sizes dividing by
    // zero); such an image keeps one row.
    image->mNumRows = std::max(1, skin.int_variator(path, rows_name));
    if (one_column)
        image->mNumCols = 1;
    return image;
}

void load_strip(Strip& strip, ostra::lark::Skin& skin, const std::string& path, bool one_column, bool loop) {
    strip.set_animation(strip_image(skin, path, one_column));
    strip.set_loop(loop);
    strip.set_play_time(skin.float_variator(path, "play-time"));
    // Comes last, because set_animation stops the strip.
    strip.play();
}

int TextLine::text_width() const {
    if (!font_ || text_.empty())
        return 0;
    // Includes 10 pixels of margin on each side; draw starts the text 10 to the right to match. A
    // string 80 wide gives 100.
    return font_->StringWidth(text_) + 20;
}

int TextLine::text_height() const {
    if (!font_ || text_.empty())
        return 0;
    return font_->GetHeight();
}

void TextLine::draw(Lark::Graphics& g) const {
    if (!visible_ || !font_ || text_.empty())
        return;
    // When centred, x_ is the middle of a box w_ wide; otherwise it is the left edge.
    const int left = centered_ ? x_ - w_ / 2 : x_;
    g.PushState();
    g.SetFont(font_);
    g.SetColor(color_);
    // Adding the ascent turns y_, the top of the text, into the baseline.
    g.DrawString(text_, left + 10, y_ + font_->GetAscent());
    g.PopState();
}

RendererControl::RendererControl(std::function<void(Lark::Graphics&)> draw) : draw_(std::move(draw)) {
    set_cursor_transparent(true);
    // The control takes its parent's size when it is attached; a parent sized or resized later
    // would leave it clipping what it draws to the old size (to nothing before the parent had
    // one). What a renderer draws lies in scene coordinates over the whole parent, which clips.
    widget()->mClip = false;
}

RendererControl::~RendererControl() = default;

void RendererControl::on_draw(Lark::Graphics* g) {
    if (g && draw_)
        draw_(*g);
}

void RendererControl::attach(ostra::lark::Control* parent) {
    if (!parent)
        return;
    // Adding again brings the control in front of the parent's other children.
    parent->add_child(this);
    set_position(ostra::lark::Point{0, 0});
    // Copied at this moment; a later change of the parent's size does not reach the control until
    // it is attached again.
    set_dimensions(parent->get_dimensions());
}

}  // namespace ostra::varnwick::gui::detail
