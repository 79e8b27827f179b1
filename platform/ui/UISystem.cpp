/*
 * Flattens the scene's canvases into a list of elements at each layout, then draws, hit tests and
 * routes pointers from that list. layoutOverlay fills elements_ depth first; foldLeadingVeil and
 * drawOverlay read it forwards and hitTest backwards, so what is painted last is hit first. The
 * list holds raw pointers, so a destroyed object must be reported through uiElementGone, which
 * blanks it in the registered systems. Pointer slots carry a press from pointerDown to release,
 * while the focused field takes text and editing keys. A layout must come before folding, drawing
 * or hit testing.
 */
#include "platform/ui/UISystem.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "platform/ui/Utf8.h"

namespace vl {

namespace {
std::vector<UISystem*>& systems() {
    static std::vector<UISystem*> s;
    return s;
}

// Used by layoutNode to mark targets and by receiverFor to find who takes a press. A Button counts
// even when it is not interactable, so a disabled button still takes the press instead of passing
// it to its parents.
bool isReceiver(const GameObject* o) {
    for (auto& c : o->components()) {
        Component* k = c.get();
        if (!k->isActiveAndEnabled()) continue;
        if (asFinal<Button>(k) || asFinal<InputField>(k) || dynamic_cast<Joystick*>(k) ||
            dynamic_cast<BoostButtonControl*>(k) || dynamic_cast<PointerListener*>(k))
            return true;
    }
    return false;
}

template <typename T> T* active(const GameObject* o) {
    T* t = o->getComponent<T>();
    return t && t->isActiveAndEnabled() ? t : nullptr;
}

Color shaded(Color c, float shade, float alpha) {
    return {c.r * shade, c.g * shade, c.b * shade, c.a * alpha};
}
} // namespace

void detail::uiElementGone(const GameObject* object) {
    for (UISystem* s : systems())
        s->elementGone(object);
}

// Both the world and the systems() list keep this object's address, which is why the class cannot
// be copied and why the destructor must take it off both. The world has to outlive this object.
UISystem::UISystem(Scene& scene, RenderWorld& world) : scene_(scene), world_(world) {
    elements_.reserve(1024);
    roots_.reserve(16);
    world_.addOverlay(this);
    systems().push_back(this);
}

UISystem::~UISystem() {
    for (PictureTexture& t : pictures_)
        SDL_DestroyTexture(t.texture);
    world_.removeOverlay(this);
    std::erase(systems(), this);
}

// Entries are blanked, not erased, so foldedVeil_ and any loop over elements_ stay valid. The
// component pointers of a blanked entry are left as they were, so readers must check obj before
// using them.
void UISystem::elementGone(const GameObject* o) {
    for (auto& e : elements_)
        if (e.obj == o) e.obj = nullptr;
    for (auto& s : slots_)
        if (s.active && s.receiver == o) s.receiver = nullptr;
    // Compares the stored object, so the dying field is never dereferenced. For the same reason
    // onEndEdit is not called here, unlike in focus().
    if (focusedObj_ == o) {
        focused_ = nullptr;
        focusedObj_ = nullptr;
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    }
}

int UISystem::dragThreshold() const {
    return EventSystem::current ? EventSystem::current->pixelDragThreshold : 10;
}

// Scales a rect about c. With r = {0, 0, 100, 40}, s = 0.94 and c = (50, 20) the result is {3,
// 1.2, 94, 37.6}.
Rect UISystem::pressed(const Rect& r, float s, Vec2 c) {
    if (s == 1) return r;
    return {c.x + (r.x - c.x) * s, c.y + (r.y - c.y) * s, r.w * s, r.h * s};
}

// ---- Layout -------------------------------------------------------------------

void UISystem::layoutNow() { layoutOverlay(world_.screenSize(), scene_.time().time); }

void UISystem::layoutOverlay(Vec2 screen, double time) {
    screen_ = screen;
    time_ = time;
    elements_.clear();
    // Points into elements_, so it must be dropped whenever the list is rebuilt.
    foldedVeil_ = nullptr;
    roots_.clear();
    for (Canvas* c : Canvas::listed()) {
        GameObject* o = c->gameObject();
        if (!o || o->scene() != &scene_ || !c->isActiveAndEnabled()) continue;
        // A canvas below another active canvas is laid out while walking the outer one. Taking it
        // as a root too would draw it twice; its own sortingOrder has no effect here.
        bool nested = false;
        for (GameObject* p = o->parent(); p && !nested; p = p->parent())
            nested = active<Canvas>(p) != nullptr;
        if (!nested) roots_.push_back(c);
    }
    // Higher sortingOrder comes later in elements_, so it is drawn on top and hit first. std::sort
    // does not keep the order of equals, so the serial breaks ties and keeps the stacking the same
    // from frame to frame.
    std::sort(roots_.begin(), roots_.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder != b->sortingOrder ? a->sortingOrder < b->sortingOrder
                                                  : a->serial() < b->serial();
    });
    const Rect full{0, 0, screen.x, screen.y};
    upright_ = Canvas::upright(screen);
    for (Canvas* c : roots_) {
        // layoutNode reads safe_ for elements marked inSafeArea, so it must be set for each canvas
        // before its tree is walked.
        safe_ = c->safeRect(screen);
        layoutNode(c->gameObject(), full, c->scaleFactor(screen), 1, {}, 1);
    }
}

void UISystem::layoutNode(GameObject* o, const Rect& parent, float scale, float press, Vec2 pressCentre,
                          float shade) {
    if (!o->activeInHierarchy()) return;
    Element e;
    e.obj = o;
    e.scale = scale;
    UprightLayout* shaped = nullptr;
    for (auto& up : o->components()) {
        Component* c = up.get();
        if (!c->isActiveAndEnabled()) continue;
        if (!e.layout) e.layout = asFinal<RectLayout>(c);
        if (!e.image) e.image = asFinal<UIImage>(c);
        if (!e.text) e.text = asFinal<UIText>(c);
        if (!e.button) e.button = asFinal<Button>(c);
        if (!e.field) e.field = asFinal<InputField>(c);
        if (!shaped) shaped = asFinal<UprightLayout>(c);
    }
    // Must run before resolve, which reads the layout that the upright or sideways placement is
    // applied to.
    if (e.layout && shaped) shaped->apply(*e.layout, upright_);
    // An inSafeArea element resolves against the safe rect whatever its parent is. One without a
    // layout passes its parent's rect on to its children and never becomes a target.
    e.rect = e.layout ? e.layout->resolve(e.layout->inSafeArea ? safe_ : parent, scale) : parent;
    if (e.layout) {
        e.target = (e.image && e.image->raycastTarget) || e.button || e.field || isReceiver(o);
        // An element's own scale (a pulsing button) grows it and its children about its centre.
        const float own = o->localScale().x;
        // Scale factors multiply down the tree: a button scaled to 1.1 and pressed gets 1.1 * 0.94
        // = 1.034, as do its children. Zero and negative scales are ignored.
        if (own > 0 && own != 1.0f) {
            press *= own;
            pressCentre = e.rect.centre();
        }
    }
    if (e.button) {
        if (e.button->pressed && e.button->interactable) {
            press *= 0.94f;
            shade *= 0.82f;
            pressCentre = e.rect.centre();
        }
        // Dims this element alone: alpha is not handed to the children, while press and shade are.
        if (!e.button->interactable) e.alpha = 0.5f;
    }
    e.press = press;
    e.pressCentre = pressCentre;
    e.shade = shade;
    // Pushed before its children, so a parent is painted under them and loses to them in hitTest.
    elements_.push_back(e);
    const Rect mine = e.rect;
    for (size_t i = 0; i < o->childCount(); ++i)
        layoutNode(o->child(i), mine, scale, press, pressCentre, shade);
}

// ---- Drawing ------------------------------------------------------------------

bool UISystem::foldLeadingVeil(Painter& p) {
    // Looks for the first element that would draw anything. If that is a plain rectangle over the
    // whole screen, its colour goes to the painter and drawElement skips its image later. Needs a
    // fresh layout and has to run before drawOverlay, which forgets the veil when it ends.
    foldedVeil_ = nullptr;
    for (const Element& e : elements_) {
        if (!e.obj) continue;
        // Text or a field would be drawn ahead of any later veil, so folding that veil would
        // change the order.
        if (e.field || (e.text && !e.text->text.empty())) return false;
        const UIImage* img = e.image;
        if (!img) continue;
        const Rect r = pressed(e.rect, e.press, e.pressCentre);
        const Color c = shaded(img->color, e.shade, e.alpha);
        if (!(clamp01(img->fillAmount) > 0 && c.a > 0.002f && r.w > 0 && r.h > 0)) continue; // draws nothing
        // A plain rectangle over every pixel, as roundedRect fills it.
        const long x0 = std::lround(r.x), y0 = std::lround(r.y);
        // Edges are rounded before the test: x = -0.4 with a width of 1280.3 gives 0 and 1280,
        // which covers a screen 1280 wide. The corner test below likewise accepts a radius under
        // half a pixel as square.
        const long x1 = std::lround(r.x + r.w), y1 = std::lround(r.y + r.h);
        const float side = float(std::min(x1 - x0, y1 - y0));
        const bool whole = x0 <= 0 && y0 <= 0 && float(x1) >= screen_.x && float(y1) >= screen_.y;
        if (img->style != UIImage::Style::RoundedRect || img->shadow || img->fillAmount < 1 || !whole ||
            std::lround(std::min(img->cornerRadius * e.scale * e.press, side * 0.5f)) >= 1)
            return false;
        // When the painter refuses, foldedVeil_ stays null and the veil is drawn as an ordinary
        // image.
        if (!p.foldVeil(c)) return false;
        foldedVeil_ = &e;
        return true;
    }
    return false;
}

void UISystem::drawOverlay(Painter& p) {
    ++drawCount_;
    for (Element& e : elements_) {
        if (e.obj) drawElement(p, e);
    }
    foldedVeil_ = nullptr;
    p.setClip(nullptr);
    // Two seconds or so at 60 frames a second without being drawn.
    std::erase_if(pictures_, [this](const PictureTexture& t) {
        // lastUse is never ahead of drawCount_, so the unsigned difference cannot wrap. A picture
        // last drawn at count 10 is dropped at count 130.
        if (drawCount_ - t.lastUse < 120) return false;
        SDL_DestroyTexture(t.texture);
        return true;
    });
}

void UISystem::drawPicture(Painter& p, const std::shared_ptr<const Image>& picture, const Rect& r, Color c) {
    SDL_Renderer* renderer = p.renderer();
    if (!renderer || !picture || picture->empty() || (picture->channels != 3 && picture->channels != 4))
        return;
    // Pictures are matched by identity, not content, so pixels changed in place after the upload
    // are not seen. The entry shares ownership of the image, so its address cannot be reused by
    // another picture while the texture is cached.
    auto it = std::find_if(pictures_.begin(), pictures_.end(),
                           [&](const PictureTexture& t) { return t.image == picture; });
    if (it == pictures_.end()) {
        const Image& img = *picture;
        SDL_Texture* tex =
            SDL_CreateTexture(renderer, img.channels == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24,
                              SDL_TEXTUREACCESS_STATIC, img.w, img.h);
        if (!tex) return;
        // The pitch takes rows as tightly packed: a 64 pixel wide RGB image has 192 bytes a row.
        SDL_UpdateTexture(tex, nullptr, img.px.data(), img.w * img.channels);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
        pictures_.push_back({picture, tex, drawCount_});
        // push_back may have moved the entries, so the iterator is taken again.
        it = pictures_.end() - 1;
    }
    it->lastUse = drawCount_;
    // Clamps first, since converting an out-of-range float to a byte is undefined, then rounds:
    // 0.5 gives 128 and 1 gives 255.
    auto u8 = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    SDL_SetTextureColorMod(it->texture, u8(c.r), u8(c.g), u8(c.b));
    SDL_SetTextureAlphaMod(it->texture, u8(c.a));
    const SDL_FRect dst{r.x, r.y, r.w, r.h};
    // Through SDL: the painter's own draws waiting for the window's pixels land first,
    // and it flushes SDL's queue before it draws into them again, so the order holds.
    p.flush();
    SDL_RenderCopyF(renderer, it->texture, nullptr, &dst);
}

void UISystem::drawElement(Painter& p, Element& e) {
    const Rect r = pressed(e.rect, e.press, e.pressCentre);
    // Combines canvas scale and press, so fonts, radii and the shadow shrink together with the
    // rect.
    const float s = e.scale * e.press;
    if (UIImage* img = e.image; img && &e != foldedVeil_) {
        const float fill = clamp01(img->fillAmount);
        const Color c = shaded(img->color, e.shade, e.alpha);
        if (fill > 0 && c.a > 0.002f && r.w > 0 && r.h > 0) {
            if (img->shadow) {
                // A drop shadow showing below the shape only (the part a panel does not cover).
                const float off = 4 * s;
                const float rad = img->style == UIImage::Style::RoundedRect ? img->cornerRadius * s
                                                                            : std::min(r.w, r.h) * 0.5f;
                // With s = 1, a rect from y = 0 to 100 and a radius of 16, the band runs from 84
                // to 106. The shadow, shifted down by 4, ends at 104 and so fits inside.
                const PixelRect band{r.x - 2 * s, r.y + r.h - rad, r.w + 4 * s, rad + off + 2 * s};
                p.setClip(&band);
                p.roundedRect({r.x, r.y + off, r.w, r.h}, rad, Color{0, 0, 0, 0.3f * c.a});
                p.setClip(nullptr);
            }
            const bool clip = fill < 1;
            if (clip) {
                // The shape is drawn at full size and cut on the right, so a partly filled bar
                // keeps its rounded left end. A fill of 0.25 on 200 pixels shows the left 50.
                const PixelRect cr{r.x, r.y, r.w * fill, r.h};
                p.setClip(&cr);
            }
            const PixelRect pr{r.x, r.y, r.w, r.h};
            const float side = std::min(r.w, r.h);
            const PixelRect sq{r.x + (r.w - side) * 0.5f, r.y + (r.h - side) * 0.5f, side, side};
            switch (img->style) {
            case UIImage::Style::RoundedRect:
                p.roundedRect(pr, img->cornerRadius * s, c);
                break;
            case UIImage::Style::Pill:
                p.roundedRect(pr, side * 0.5f, c);
                break;
            case UIImage::Style::Circle:
                p.drawArtRect(ArtId::PlainDisc, sq, c);
                break;
            case UIImage::Style::Ring:
                p.drawArtRect(ArtId::UIRing, sq, c);
                break;
            case UIImage::Style::Icon: {
                const Vec2 centre = r.centre();
                const float aspect = img->icon == Shape::Lance ? 8.0f : 1.0f;
                float hw = r.w * 0.5f, hh = r.h * 0.5f;
                // Fits the icon's aspect inside the rect: half sizes of 50 by 25 become 25 by 25
                // for aspect 1, while a lance keeps 50 wide and becomes 6.25 high.
                if (hw / hh > aspect)
                    hw = hh * aspect;
                else
                    hh = hw / aspect;
                const Vec2 ax = img->iconAxis;
                drawShape(p, img->icon, centre, ax * hw, Vec2{ax.y, -ax.x} * hh, c);
                break;
            }
            case UIImage::Style::Picture:
                drawPicture(p, img->picture, r, c);
                break;
            }
            if (clip) p.setClip(nullptr);
        }
    }
    // Cleared first, so drawnText reports a zero box for an element that draws no text.
    e.textBox = {};
    if (UIText* t = e.text; t && !t->text.empty()) {
        float px = t->fontSize * s;
        const float fullPx = px;
        if (t->shrinkToFit && r.w > 0) {
            const float room = r.w - fitAllowance(r);
            const std::size_t hash =
                std::hash<std::string_view>{}(t->text) ^ static_cast<std::size_t>(t->bold);
            // The room is kept in half reference units, without the canvas scale and the press.
            // Pressing a button shrinks room and s alike, so the cached factor normally holds and
            // the text is not measured again.
            const long roomUnits = s > 0 ? std::lround(room / s * 2) : 0;
            UIText::Fit& f = t->fit;
            if (f.textHash != hash || f.fontSize != t->fontSize || f.room != roomUnits) {
                const float width = t->fitByScaling ? p.drawnTextSize(t->text, px, t->bold, t->outline).x
                                                    : p.measureText(t->text, px, t->bold).x;
                // A text 300 pixels wide with room for 240 gets 0.8, so 30 px type is drawn at 24.
                // Text that already fits keeps 1 and is never enlarged.
                f = {hash, t->fontSize, roomUnits, width > room && width > 0 ? room / width : 1.0f};
            }
            px *= f.factor;
        }
        const Color c = shaded(t->color, e.shade, e.alpha);
        // ax is the share of the text's width lying left of x: 0, 0.5 or 1. The box computed after
        // drawing relies on the same value.
        float ax = 0, x = r.x;
        int align = 0;
        if (t->align == UIText::Align::Center) {
            ax = 0.5f;
            x = r.x + r.w * 0.5f;
            align = 1;
        } else if (t->align == UIText::Align::Right) {
            ax = 1;
            x = r.x + r.w;
            align = 2;
        }
        // Prepares the other strings once for a pixel size and again only when that size changes,
        // so it does not run at every draw.
        if (!t->alternatives.empty() && t->preparedPx != px) {
            t->preparedPx = px;
            for (const std::string& other : t->alternatives)
                p.prepareText(other, px, t->bold, t->outline, align);
        }
        std::array<std::string_view, MAX_LINES> lines{t->text};
        int count = 1;
        if (t->wrap) {
            UIText::Wrapped& w = t->wrapped;
            const std::size_t hash = std::hash<std::string_view>{}(t->text);
            if (w.hash != hash || w.px != px || w.width != r.w) {
                w.count = wrapLines(p, t->text, px, t->bold, r.w, lines);
                for (int i = 0; i < w.count; ++i) {
                    // Offsets are cached rather than views, because a view would dangle once the
                    // string's storage moves. The views are rebuilt from them below at each draw.
                    w.start[i] = std::uint32_t(lines[size_t(i)].data() - t->text.data());
                    w.length[i] = std::uint32_t(lines[size_t(i)].size());
                }
                w.hash = hash;
                w.px = px;
                w.width = r.w;
            }
            count = w.count;
            for (int i = 0; i < count; ++i)
                lines[size_t(i)] = std::string_view(t->text).substr(w.start[i], w.length[i]);
        }
        const float step = px * LINE_SPACING;
        // Centres the block of lines on the rect. Three lines at 20 px have a step of 24, so
        // around a middle of 100 they sit at 76, 100 and 124.
        float y = r.y + r.h * 0.5f - step * float(count - 1) * 0.5f;
        for (int i = 0; i < count; ++i, y += step) {
            const Vec2 size = p.drawText(lines[size_t(i)], px, t->bold, t->outline, c, {x, y}, ax, 0.5f,
                                         align, t->fitByScaling ? fullPx : 0);
            const Rect box{x - ax * size.x, y - size.y * 0.5f, size.x, size.y};
            if (i == 0) {
                e.textBox = box;
            } else {
                // Grows the box to the union of the lines drawn so far.
                const float left = std::min(e.textBox.x, box.x), top = std::min(e.textBox.y, box.y);
                const float right = std::max(e.textBox.x + e.textBox.w, box.x + box.w);
                const float bottom = std::max(e.textBox.y + e.textBox.h, box.y + box.h);
                e.textBox = {left, top, right - left, bottom - top};
            }
        }
    }
    if (e.field) drawField(p, e, r);
}

// Breaks greedily at spaces. If ten characters fit, "aaaa bbbb cccc" gives "aaaa bbbb" and "cccc";
// the space at the break belongs to neither line. The loop fills at most MAX_LINES - 1 lines and
// the rest goes into the last one, however wide it is.
int UISystem::wrapLines(Painter& p, std::string_view text, float px, bool bold, float width,
                        std::array<std::string_view, MAX_LINES>& lines) {
    int count = 0;
    size_t start = 0;
    while (start < text.size() && count < MAX_LINES - 1) {
        size_t end = start, next = text.find(' ', start);
        // Words are taken while the line still fits; a line takes one word at least.
        while (true) {
            const size_t wordEnd = next == std::string_view::npos ? text.size() : next;
            // Measures the whole line from its start each time. The end > start test lets a first
            // word through even when it is wider than the line; without it the loop would make no
            // progress.
            if (end > start && p.measureText(text.substr(start, wordEnd - start), px, bold).x > width) break;
            end = wordEnd;
            if (next == std::string_view::npos) break;
            next = text.find(' ', next + 1);
        }
        lines[size_t(count++)] = text.substr(start, end - start);
        start = end + 1;
    }
    if (start < text.size()) lines[size_t(count++)] = text.substr(start);
    // For empty text this returns 1 without writing to lines, so the caller must have put
    // something in lines[0] beforehand.
    return count > 0 ? count : 1;
}

void UISystem::drawField(Painter& p, const Element& e, const Rect& r) {
    InputField& f = *e.field;
    const float s = e.scale * e.press;
    const float px = f.fontSize * s;
    const float pad = std::max(4.0f, 14 * s);
    const PixelRect clip{r.x + pad * 0.5f, r.y, r.w - pad, r.h};
    p.setClip(&clip);
    const float midY = r.y + r.h * 0.5f;
    float x = r.x + pad;
    if (f.text().empty()) {
        if (!f.placeholder.empty()) {
            Color dim = f.textColor;
            dim.a *= 0.45f;
            p.drawText(f.placeholder, px, f.bold, false, dim, {x, midY}, 0, 0.5f);
        }
    } else {
        // Keep the caret in view: shift the text left when it runs past the right edge.
        float caretX = 0;
        if (f.focused) {
            const std::string& t = f.text();
            // The caret counts code points, so it is turned into a byte offset before the prefix
            // is cut; otherwise a multi-byte character could be split.
            std::string_view prefix(t.data(), utf8::byteOffset(t, f.caret));
            caretX = p.measureText(prefix, px, f.bold).x;
        }
        const float room = r.w - 2 * pad;
        // With a room of 200 and the caret at 230, the text moves left by 30 and the caret lands
        // on the right padding. An unfocused field has caretX 0 and shows its beginning.
        const float shift = caretX > room ? caretX - room : 0;
        p.drawText(f.text(), px, f.bold, false, f.textColor, {x - shift, midY}, 0, 0.5f);
        x -= shift;
        x += caretX;
    }
    // The caret shows for the first half of each 1.06 second cycle. Focusing, typing and editing
    // keys reset focusTime_, so it stays visible while the user is working.
    if (f.focused && std::fmod(time_ - focusTime_, 1.06) < 0.53) {
        const float ch = px * 1.1f;
        p.fillRect({std::round(x), midY - ch * 0.5f, std::max(2.0f, 2 * s), ch}, f.textColor);
    }
    p.setClip(nullptr);
}

// The box is filled in by drawElement, and a new layout starts with empty boxes, so the result is
// zero between a layout and the next draw.
Rect UISystem::drawnText(const GameObject* o) const {
    for (const Element& e : elements_)
        if (e.obj == o) return e.textBox;
    return {};
}

// ---- Hits and pointers ---------------------------------------------------------

GameObject* UISystem::hitTest(Vec2 p) const {
    // Tests the laid-out rect, not the shrunken pressed one, so a press near a button's edge is
    // not lost when the button shrinks.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (it->obj && it->target && it->rect.contains(p)) return it->obj;
    }
    return nullptr;
}

// A hit on a label or icon climbs to the control that holds it. The climb ends at the first active
// canvas, which is itself checked as a receiver first.
GameObject* UISystem::receiverFor(GameObject* hit) const {
    for (GameObject* o = hit; o; o = o->parent()) {
        if (isReceiver(o)) return o;
        if (active<Canvas>(o)) break;
    }
    return nullptr;
}

GameObject* UISystem::receiverAt(Vec2 p) const { return receiverFor(hitTest(p)); }

UISystem::PointerSlot* UISystem::slot(std::int64_t id) {
    for (auto& s : slots_)
        if (s.active && s.id == id) return &s;
    return nullptr;
}

bool UISystem::heldByOther(const GameObject* o, const PointerSlot* except) const {
    for (auto& s : slots_)
        if (&s != except && s.active && s.receiver == o) return true;
    return false;
}

void UISystem::focus(InputField* field) {
    // Pressing the field that already has focus leaves its caret alone and does not report an end
    // of editing.
    if (field == focused_) return;
    if (focused_) {
        focused_->focused = false;
        // Runs while focused_ still names the old field; the new field takes over only after the
        // callback returns.
        if (focused_->onEndEdit) focused_->onEndEdit(focused_->text());
    }
    focused_ = field;
    focusedObj_ = field ? field->gameObject() : nullptr;
    if (field) {
        field->focused = true;
        field->caretEnd();
        focusTime_ = time_;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (field)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
}

void UISystem::pointerDown(std::int64_t id, Vec2 p) {
    // The scene may have changed since the last frame, so rects are refreshed before the hit test.
    layoutNow();
    // A second press with an id still held ends the first one without a click, so an id never
    // occupies two slots.
    if (PointerSlot* old = slot(id)) release(*old, p, false);
    PointerSlot* s = nullptr;
    for (auto& k : slots_)
        if (!k.active) {
            s = &k;
            break;
        }
    GameObject* r = receiverAt(p);
    InputField* field = r ? active<InputField>(r) : nullptr;
    // A press anywhere but on a field passes null here and so ends editing. This happens even when
    // all slots are taken and the press itself is dropped.
    focus(field);
    if (!s) return;
    *s = PointerSlot{id, true, r, p, p, false};
    // The slot stays taken with no receiver, so a pointer that started on empty space does nothing
    // when it later moves or lifts over a control.
    if (!r) return;
    if (Button* b = active<Button>(r); b && b->interactable) b->pressed = true;
    if (Joystick* j = active<Joystick>(r)) {
        if (!j->held)
            j->beginDrag(id, p);
        else
            s->receiver = nullptr; // a second finger on a held joystick does nothing
    }
    if (BoostButtonControl* bb = active<BoostButtonControl>(r)) bb->pressed = true;
    if (s->receiver) {
        // A listener can destroy the element or cancel pointers, which clears the slot. The slot
        // is checked after each component because going on would then walk the components of a
        // lost object.
        for (auto& c : r->components()) {
            if (!c->isActiveAndEnabled()) continue;
            if (auto* l = dynamic_cast<PointerListener*>(c.get())) l->onPointerDown();
            if (!s->active || s->receiver != r) break; // the listener took the element away
        }
    }
}

void UISystem::pointerMove(std::int64_t id, Vec2 p) {
    PointerSlot* s = slot(id);
    if (!s) return;
    s->pos = p;
    const float t = float(dragThreshold());
    if (!s->dragging && (p - s->pressPos).sqrLength() > t * t) s->dragging = true;
    if (!s->receiver) return;
    // Only the pointer that began the drag steers the stick, and it does so from the first move,
    // without waiting for the drag threshold.
    if (Joystick* j = active<Joystick>(s->receiver); j && j->held && j->pointer() == id) j->drag(p);
}

void UISystem::pointerUp(std::int64_t id, Vec2 p) {
    PointerSlot* s = slot(id);
    if (!s) return;
    s->pos = p;
    release(*s, p, true);
}

// Frees the slot first, so callbacks run from here already see the pointer as released. With act
// false it only resets the controls and stops before the listeners and the click.
void UISystem::release(PointerSlot& s, Vec2 p, bool act) {
    GameObject* r = s.receiver;
    s.active = false;
    s.receiver = nullptr;
    if (!r || !r->activeInHierarchy()) return;
    // With two fingers on one button, lifting the first leaves it looking pressed until the second
    // lifts.
    if (Button* b = active<Button>(r); b && !heldByOther(r, &s)) b->pressed = false;
    if (Joystick* j = active<Joystick>(r); j && j->pointer() == s.id) j->reset();
    if (BoostButtonControl* bb = active<BoostButtonControl>(r); bb && !heldByOther(r, &s))
        bb->pressed = false;
    if (!act) return;
    // The element hears of the release before its button acts: a click that hides
    // the button's own panel would otherwise leave its listeners held for ever.
    for (auto& c : r->components()) {
        if (!c->isActiveAndEnabled()) continue;
        if (auto* l = dynamic_cast<PointerListener*>(c.get())) l->onPointerUp();
    }
    if (!r->activeInHierarchy()) return; // a listener took the element away
    if (Button* b = active<Button>(r); b && b->interactable) {
        // Listeners may have moved things, so the layout is redone before asking what lies under
        // the pointer. The click needs the same receiver as the press, so sliding off a button
        // before lifting cancels it.
        layoutNow();
        if (receiverAt(p) == r) b->click();
    }
}

void UISystem::cancelPointers() {
    for (auto& s : slots_)
        if (s.active) release(s, s.pos, false);
}

// ---- Text editing -------------------------------------------------------------

void UISystem::textInput(std::string_view utf8) {
    if (!focused_) return;
    focused_->insert(utf8);
    focusTime_ = time_;
}

void UISystem::editKey(EditKey key) {
    if (!focused_) return;
    focusTime_ = time_;
    switch (key) {
    case EditKey::Backspace:
        focused_->backspace();
        break;
    case EditKey::Delete:
        focused_->deleteForward();
        break;
    case EditKey::Left:
        focused_->moveCaret(-1);
        break;
    case EditKey::Right:
        focused_->moveCaret(1);
        break;
    case EditKey::Home:
        focused_->caretHome();
        break;
    case EditKey::End:
        focused_->caretEnd();
        break;
    // Both keys end editing the same way: focus(nullptr) reports the text as it stands, so Escape
    // does not bring back the earlier text.
    case EditKey::Enter:
    case EditKey::Escape:
        focus(nullptr);
        break;
    }
}

} // namespace vl
