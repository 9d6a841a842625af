/*
 * Draws the control panel afresh on each call and writes what the user did straight into the
 * caller's records. DrawPanel goes from top to bottom: transport and view, frame figures and
 * TimingPlot, the beat, the preset row and buttons, then one ControlRow per parameter. Edits to
 * parameters go through PreviewControls, play and beat changes into PreviewTransport, and button
 * presses that need files or the terminal are only flagged in PanelRequests. BarPhaseAt turns the
 * transport's tempo and phase into a position within the bar.
 */
#include "host/preview/preview_panel.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/plugin/settings.h"
#include "host/preview/setting_text.h"

namespace {

// ImGui reads a slider's format as printf text: the module's display text is shown as it is.
std::string LiteralFormat(const std::string& text) {
    // "50%" becomes "50%%", which printf formatting turns back into "50%"; a bare percent sign
    // could be taken for a conversion.
    std::string format;
    for (char c : text)
        format += c == '%' ? std::string("%%") : std::string(1, c);
    return format;
}

void ControlRow(PreviewControls* controls, size_t i) {
    Control& c = controls->Items()[i];
    const ParameterDescription& p = c.parameter;
    // The widgets of every row share the labels "##v" and "R"; the index pushed here keeps their
    // ImGui IDs apart. It has to be popped on every path, so the switch below breaks rather than
    // returns.
    ImGui::PushID(static_cast<int>(i));
    float value = c.value;
    const float resetWidth = ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.62f - resetWidth);
    switch (c.kind) {
    case ControlKind::kSlider:
        if (ImGui::SliderFloat("##v", &value, p.minValue, p.maxValue, LiteralFormat(c.display).c_str(),
                               ImGuiSliderFlags_AlwaysClamp))
            controls->Set(i, value);
        break;
    case ControlKind::kInteger: {
        // The bounds are rounded inwards, so no whole number outside the module's range can be
        // picked: a range of 0.5 to 3.7 offers 1 to 3.
        int whole = static_cast<int>(std::lround(value));
        if (ImGui::SliderInt("##v", &whole, static_cast<int>(std::ceil(p.minValue)),
                             static_cast<int>(std::floor(p.maxValue)), LiteralFormat(c.display).c_str(),
                             ImGuiSliderFlags_AlwaysClamp))
            controls->Set(i, static_cast<float>(whole));
        break;
    }
    case ControlKind::kCombo: {
        // The option count stands for "no match", and the box then shows the module's own text. An
        // option's value is its entry in optionValues, or its index where that list is shorter.
        // The comparison is exact, and if two options share a value the later one is marked.
        size_t selected = p.options.size();
        for (size_t k = 0; k < p.options.size(); ++k)
            if ((k < p.optionValues.size() ? p.optionValues[k] : static_cast<float>(k)) == value)
                selected = k;
        if (ImGui::BeginCombo("##v", selected < p.options.size() ? p.options[selected].c_str() : c.display.c_str())) {
            for (size_t k = 0; k < p.options.size(); ++k) {
                if (ImGui::Selectable(p.options[k].c_str(), k == selected))
                    controls->Set(i, k < p.optionValues.size() ? p.optionValues[k] : static_cast<float>(k));
            }
            ImGui::EndCombo();
        }
        break;
    }
    case ControlKind::kCheckbox: {
        bool on = value != 0.0f;
        if (ImGui::Checkbox("##v", &on))
            controls->Set(i, on ? 1.0f : 0.0f);
        break;
    }
    case ControlKind::kButton:
        if (ImGui::Button("fire##v"))
            controls->Set(i, 1.0f);
        break;
    case ControlKind::kReadOnly:
        ImGui::TextDisabled("%s (not editable here)", ParameterTypeName(p.type));
        break;
    }
    ImGui::SameLine();
    // Kept in a variable because the button may reset the value between BeginDisabled and
    // EndDisabled. The tooltip is allowed on a disabled button, so the default can be read even
    // while the control holds it.
    const bool atDefault = c.value == p.defaultValue;
    ImGui::BeginDisabled(atDefault);
    if (ImGui::Button("R", ImVec2(resetWidth, 0)))
        controls->Reset(i);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("reset %s to %s", p.name.c_str(), ValueText(p, p.defaultValue).c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(p.displayName.c_str());
    ImGui::PopID();
}

// ImGui 1.86 has no titled separator.
void Section(const char* title) {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::TextDisabled("%s", title);
}

// Stacked bars of the last frames' GPU time: input upload, plugin, window.
void TimingPlot(const std::deque<StageSample>& samples) {
    static const ImU32 colours[kStageCount] = {IM_COL32(90, 150, 230, 255), IM_COL32(240, 150, 50, 255),
                                               IM_COL32(150, 150, 150, 255)};
    static const char* names[kStageCount] = {"input", "plugin", "window"};
    double sums[kStageCount] = {0, 0, 0};
    int counted[kStageCount] = {0, 0, 0};
    // Scaled to the recent frames: the first ones compile shaders and would flatten everything after them.
    float top = 1.0f;
    // With fewer than 30 samples this is all of them, which keeps the unsigned start index of the
    // loop from going below 0.
    const size_t recent = std::min<size_t>(samples.size(), 30);
    for (size_t i = samples.size() - recent; i < samples.size(); ++i) {
        const StageSample& s = samples[i];
        top = std::max(top, s.ms[0] + s.ms[1] + s.ms[2]);
        for (int k = 0; k < kStageCount; ++k) {
            // A window redrawn without a new plugin frame counts only towards the window's
            // average. If 10 of 30 samples hold a plugin frame of 6 ms, the plugin reads 6.0 and
            // not 2.0.
            if (k != kStageWindow && !s.pluginFrame)
                continue;
            sums[k] += s.ms[k];
            ++counted[k];
        }
    }
    for (int k = 0; k < kStageCount; ++k) {
        if (k)
            ImGui::SameLine();
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(colours[k]), "%s %.1f", names[k],
                           counted[k] ? sums[k] / counted[k] : 0.0);
    }
    ImGui::SameLine();
    ImGui::TextDisabled("ms GPU");
    const ImVec2 size(ImGui::GetContentRegionAvail().x, 48.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), IM_COL32(25, 25, 30, 255));
    const float barWidth = size.x / static_cast<float>(StageTimer::kHistory);
    // A history not yet full is drawn against the right edge, its last sample in the last slot.
    // The deque must not hold more than kHistory samples, or this unsigned difference wraps round.
    const size_t first = StageTimer::kHistory - samples.size();
    for (size_t i = 0; i < samples.size(); ++i) {
        float base = origin.y + size.y;
        const float x = origin.x + (first + i) * barWidth;
        for (int k = 0; k < kStageCount; ++k) {
            // Each stage stands on the one before it, and its height is cut to the room left
            // above. With top at 4 ms a 2 ms stage takes 24 of the 48 pixels; an older frame
            // slower than top stops at the plot's upper edge.
            const float height = std::min(samples[i].ms[k] / top * size.y, base - origin.y);
            draw->AddRectFilled(ImVec2(x, base - height), ImVec2(x + std::max(1.0f, barWidth - 1.0f), base),
                                colours[k]);
            base -= height;
        }
    }
    // Drawing through the draw list does not move ImGui's cursor. This claims the space for the
    // layout and gives the hover test below an item to refer to.
    ImGui::Dummy(size);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("GPU time of each frame between GL_TIMESTAMP counters: the input's upload, the "
                          "plugin's frame,\nthe window (picture and panel); the last %zu frames, up to %.1f ms",
                          samples.size(), static_cast<double>(top));
}

}  // namespace

double BarPhaseAt(const PreviewTransport& transport, double seconds) {
    // A bar is four beats, so bars per second are bpm / 60 / 4. At 120 BPM with phase 0.25, 3 s
    // gives 0.25 + 1.5 = 1.75 bars, a bar phase of 0.75.
    const double bars = transport.phase + seconds * transport.bpm / 240.0;
    return bars - std::floor(bars);
}

void DrawPanel(int windowWidth, int windowHeight, int panelWidth, const PreviewStatus& status,
               PreviewControls* controls, PreviewTransport* transport, std::string* presetPath,
               PanelRequests* requests) {
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(windowWidth - panelWidth), 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(panelWidth), static_cast<float>(windowHeight)));
    ImGui::Begin("panel", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(status.title.c_str());
    ImGui::SameLine();
    ImGui::TextDisabled("%s", status.input.c_str());

    // Looking: transport, view, where the frame is and what it costs.
    if (ImGui::Button(transport->playing ? "Pause" : "Play", ImVec2(52, 0)))
        transport->playing = !transport->playing;
    ImGui::SameLine();
    if (ImGui::Button("Step"))
        transport->step = true;
    ImGui::SameLine();
    ImGui::Checkbox("1:1", &transport->oneToOne);
    ImGui::SameLine();
    // The slider works on a float copy, written back only when moved, so a split set elsewhere
    // keeps its double precision.
    float split = static_cast<float>(transport->split);
    ImGui::SetNextItemWidth(-1);
    if (ImGui::SliderFloat("##split", &split, 0.0f, 1.0f, "divider %.2f"))
        transport->split = split;
    ImGui::Text("frame %lld (clip %lld)  %.2f s  %.1f fps", static_cast<long long>(status.frames),
                static_cast<long long>(status.position), status.hostTime, status.pluginFps);
    const double scale = 100.0 * status.workWidth / std::max(1, status.chosenWidth);
    ImGui::Text("work %dx%d = %.0f%% of %dx%d, window %.0f fps", status.workWidth, status.workHeight, scale,
                status.chosenWidth, status.chosenHeight, status.windowFps);
    if (status.timings)
        TimingPlot(*status.timings);

    // The beat a host would send with the clock.
    ImGui::Checkbox("beat", &transport->beat);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110);
    const double slowest = 20.0, fastest = 300.0;
    // The phase belongs to host time 0, so a new tempo also moves the current place in the bar: at
    // 3 s and phase 0, going from 120 to 100 BPM takes it from 0.5 to 0.25. "bar now" lines it up
    // again.
    ImGui::SliderScalar("##bpm", ImGuiDataType_Double, &transport->bpm, &slowest, &fastest, "%.1f BPM",
                        ImGuiSliderFlags_AlwaysClamp);
    ImGui::SameLine();
    const float barPhase = static_cast<float>(BarPhaseAt(*transport, status.hostTime));
    char phaseText[32];
    std::snprintf(phaseText, sizeof(phaseText), "bar %.2f", static_cast<double>(barPhase));
    ImGui::ProgressBar(transport->beat ? barPhase : 0.0f, ImVec2(70, 0), transport->beat ? phaseText : "off");
    ImGui::SameLine();
    if (ImGui::Button("bar now")) {
        // Picks the phase that makes the bar count whole at the shown frame's host time. At 3.5 s
        // and 120 BPM, 1.75 bars have passed, so phase becomes 0.25 and BarPhaseAt gives 0 there.
        const double bars = status.hostTime * transport->bpm / 240.0;
        transport->phase = std::ceil(bars) - bars;
        transport->beat = true;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("start a bar on the frame shown");

    // Keeping a look.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 110);
    ImGui::InputText("##preset", presetPath);
    ImGui::SameLine();
    // The four requests are assigned on every call, pressed or not, so a press lasts for one frame
    // and the caller need not clear them.
    requests->savePreset = ImGui::Button("Save");
    ImGui::SameLine();
    requests->loadPreset = ImGui::Button("Load");
    requests->screenshot = ImGui::Button("Screenshot");
    ImGui::SameLine();
    requests->renderThis = ImGui::Button("Render this");
    ImGui::SameLine();
    if (ImGui::Button("Reset all"))
        controls->ResetAll();
    if (!status.message.empty())
        ImGui::TextDisabled("%s", status.message.c_str());

    Section("Parameters");
    // The negative height leaves one text line under the scrolling list for the key hints.
    ImGui::BeginChild("parameters", ImVec2(0, -ImGui::GetTextLineHeightWithSpacing()));
    for (size_t i = 0; i < controls->Items().size(); ++i)
        ControlRow(controls, i);
    ImGui::EndChild();
    ImGui::TextDisabled("keys: space, right, S, R, F, Esc");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("space play/pause, right arrow one frame, S screenshot of the output, R reset all,\n"
                          "F fullscreen, Esc quit; drag the picture to move the divider, right-drag to pan at 1:1;\n"
                          "Shift and a click on the picture keep the colour there (Hue becomes its hue)");
    ImGui::End();
}
