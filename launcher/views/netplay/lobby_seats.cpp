// The room's seat tables (drag to move, kick, the P2 memory card) and its
// required mod files.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_media.h"
#include "launcher/views/dashboard/panel_common.h"
#include "launcher/views/dashboard/panel_game.h"
#include "launcher/views/files/builtin_picker.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/mods/mod_options.h"
#include "launcher/views/netplay/chat_panel.h"
#include "launcher/views/netplay/lobby_room.h"

using namespace panel;

namespace {

using Table = VivovaLauncherCNetplayCallbacks;
using Provider = VivovaLauncherCModProvider;

// Pixel height shared by the row, its drop area, the drag handle and centre_v. The kick button's 4
// pixel top offset is also derived from it: (42 - 34) / 2.
constexpr float kRowH = 42.0f;
// Drag source and drop target must use this same type string. The payload under it is one int
// holding the wire slot the member was dragged from.
constexpr const char* kPayload = "NETPLAY_MEMBER_SLOT";

// Signature of the missing files the prompt last saw, kept between frames so that the popup opens
// on a change and not again on each frame.
std::string s_lobby_files_seen;
bool s_lobby_files_open = false;

// Takes the buffer by array reference, so N is its real size and a plain pointer does not compile.
// Output that is too long is cut and still terminated. Arguments go through C varargs, so pass
// c_str() and not a std::string.
template <size_t N, class... A>
void setf(char (&out)[N], const char* fmt, A... a) {
    std::snprintf(out, N, fmt, a...);
}

// Needs a non-null model. The result can be null, so callers test it and its callbacks before use.
const Provider* provider_of(const LauncherModel* m) { return static_cast<const Provider*>(m->mod_provider); }
// A missing profile or id counts as not psx, but m itself must not be null.
bool is_psx(const LauncherModel* m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

// Shifts the cursor down from where it stands, so call it once per cell, after the column is
// chosen and before its first item.
void centre_v() { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kRowH - ImGui::GetTextLineHeight()) * 0.5f); }

// Acts on the last submitted item, so call it straight after that item. Disabled items count as
// hovered too.
void tip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

bool may_spectate(const Table* t) { return np::ask(t, &Table::host_may_spectate, 0) != 0; }

// The table and row of wire slot `slot`, or false.
bool find_slot(const LobbySeatTable* tables, int n, int slot, int& table, int& row) {
    // A slot belongs to the table where slot - base falls in 0..count-1. With bases 0 and 8 and
    // four player seats, slot 9 gives 9 in the first table, which is out of range, then row 1 in
    // the second.
    for (int i = 0; i < n; ++i) {
        const int r = slot - tables[i].base;
        if (r >= 0 && r < tables[i].count) {
            table = i;
            row = r;
            return true;
        }
    }
    return false;
}

// Draws the card as a small button beside the player's name, and handles its click and tooltip.
// One icon serves two switches: the owner toggles their offer, and the host toggles whether guest
// cards are allowed.
void memcard_icon(LauncherModel* m, const LauncherTheme& th, const Table* t, const VivovaLauncherCNetplayMember& who,
                  bool host) {
    // A table without this callback counts as allowing guest cards; draw_lobby_seats applies the
    // same rule.
    const bool allowed = !np::has(t, &Table::guest_memcards_allowed) || t->guest_memcards_allowed(t->user_data) != 0;
    const bool able = who.memcard_capable && who.memcard_has_card;
    const bool active = able && who.memcard_offered && allowed;
    // The owner can click whenever they have a card, even while the host disallows it, so an offer
    // can be set in advance. The host can click on someone else's icon to lift the ban or to stop
    // a card that is in play, but not to make an offer for the guest.
    const bool clickable = (who.is_self && able) || (host && !who.is_self && (!allowed || active));
    ImGui::SameLine(0, 10);
    const float w = 26.0f, h = 18.0f, r = 0.18f * h;
    // Centres the icon on the text line: with a 16 pixel line and an 18 pixel icon the cursor
    // moves up by 1.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (ImGui::GetTextLineHeight() - h) * 0.5f);
    const bool clicked = ImGui::InvisibleButton("##p2_memcard", ImVec2(w, h));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered && clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 p = ImGui::GetItemRectMin();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec4 c;
    if (active) {
        ImVec4 fill = col(th, TH_ACCENT_STRONG);
        fill.w *= hovered ? 0.55f : 0.35f;
        dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), ImGui::GetColorU32(fill), r);
        c = col(th, TH_ACCENT_STRONG);
    } else if (hovered && clickable) {
        c = col(th, TH_TEXT);
    } else if (able || (who.memcard_capable && !allowed)) {
        // Dim marks a card that could come into play, or a capable launcher held back by the host.
        // The fainter border colour below is for a player with nothing to bring.
        c = col(th, TH_DIM);
    } else {
        c = col(th, TH_BORDER);
    }
    const ImU32 u = ImGui::GetColorU32(c);
    dl->AddRect(p, ImVec2(p.x + w, p.y + h), u, r, 0, 1.5f);
    dl->AddRectFilled(ImVec2(p.x + 0.16f * w, p.y + 0.24f * h), ImVec2(p.x + w - 0.16f * w, p.y + 0.5f * h), u,
                      r * 0.5f);
    dl->AddRectFilled(ImVec2(p.x + 0.16f * w, p.y + h - 0.22f * h), ImVec2(p.x + 0.16f * w + 0.42f * w, p.y + h - 1.5f),
                      u);
    if (clicked && clickable) {
        // The self test comes first, so a host sitting in this seat changes their own offer and
        // not the guest permission. In the host branch an inactive card means guest cards are
        // disallowed, because clickable admits no other inactive case, so sending 1 allows them.
        if (who.is_self)
            np::tell(t, &Table::set_memcard_offer, lobby_memcard_has_card(m), who.memcard_offered ? 0 : 1);
        else
            np::tell(t, &Table::set_guest_memcards_allowed, active ? 0 : 1);
    }
    if (!hovered) return;
    char text[512];
    // The order of these tests picks the reason shown. The host's ban is reported before a missing
    // card, and the last two branches are reached only by a player who has a card that is not
    // offered.
    if (active) {
        setf(text,
             "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this match. The "
             "host's slot-2 card is not used.%s",
             who.name, clickable ? "\nClick to turn it off." : "");
    } else if (!allowed && who.memcard_capable) {
        setf(text, "Guest memory cards are turned off by the host — the match uses the\nhost's slot choices only.%s",
             host ? "\nClick to allow P2's card." : "");
    } else if (!who.memcard_capable) {
        setf(text, "%s's launcher cannot bring a memory card (older build).", who.name);
    } else if (!who.memcard_has_card) {
        if (who.is_self)
            setf(text, "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match.");
        else
            setf(text, "%s has no slot-1 memory card to bring.", who.name);
    } else if (who.is_self) {
        setf(text,
             "Bring your memory card: your slot-1 card becomes slot 2 for everyone\nthis match. Some games need each "
             "player to play from their own card.\nClick to turn it on.");
    } else {
        setf(text, "%s has a memory card but has not offered it. Only %s can turn\nthat on.", who.name, who.name);
    }
    ImGui::SetTooltip("%s", text);
}

// Returns the text and sets the colour through the comma operator. The first match wins: a host in
// the spectator table still reads "Host", and missing mods hide missing files. The missing counts
// are used only once files_known is set.
const char* status_of(const VivovaLauncherCNetplayMember& who, bool spectator, int& colour) {
    if (who.host) return colour = TH_SUCCESS, "Host";
    if (spectator) return colour = TH_DIM, "Watching";
    if (who.files_known && who.missing_mods > 0) return colour = TH_WARNING, "Needs mods";
    if (who.files_known && who.missing_files > 0) return colour = TH_WARNING, "Needs files";
    if (who.ready) return colour = TH_SUCCESS, "Connected";
    return colour = TH_WARNING, "Not ready";
}

// Draws one row, for an empty seat as well, so that members can be dropped on it. The index i is
// local to the table, while slot is the wire number used for the ImGui id, the drag payload and
// the kick call.
void seat_row(LauncherModel* m, const LauncherTheme& th, const Table* t, const LobbySnapshot& s,
              const LobbySeatTable* tables, int n, int ti, int i) {
    const LobbySeatTable& tb = tables[ti];
    const int slot = tb.base + i;
    const VivovaLauncherCNetplayMember& who = tb.members[i];
    const bool present = tb.present[i];
    const bool host = s.is_host;
    ImGui::PushID(slot);
    ImGui::TableNextRow(0, kRowH);

    ImGui::TableSetColumnIndex(0);
    const ImVec2 row_start = ImGui::GetCursorScreenPos();
    // Submitted first and across all columns so that the whole row is a drop target. The overlap
    // flag lets the handle and buttons placed on top of it still take the mouse.
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, kRowH));
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kPayload)) {
            int from = 0;
            // The size is checked before copying, and memcpy avoids assuming that the payload
            // bytes are aligned for an int.
            if (p->DataSize == sizeof from) {
                std::memcpy(&from, p->Data, sizeof from);
                lobby_drop_member(m, t, s, from, ti, i);
            }
        }
        ImGui::EndDragDropTarget();
    }
    // The selectable has advanced the cursor, so it is put back to draw the handle over the same
    // row and not below it.
    ImGui::SetCursorScreenPos(row_start);
    // The host can drag any present member if move_member exists. Others can drag just their own
    // row, and need a move or a swap callback for it. The final decision is made in
    // lobby_drop_member.
    const bool draggable =
        present && ((host && np::has(t, &Table::move_member)) ||
                    (who.is_self && (np::has(t, &Table::seat_move_self) || np::has(t, &Table::seat_swap_request))));
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, kRowH));
    {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        const ImU32 u = ImGui::GetColorU32(col(th, draggable ? TH_DIM : TH_BORDER));
        for (int k = -1; k <= 1; ++k)
            ImGui::GetWindowDrawList()->AddLine(ImVec2(c.x - 7, c.y + 4.0f * k), ImVec2(c.x + 7, c.y + 4.0f * k), u,
                                                1.5f);
    }
    if (draggable) {
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
            // ImGui copies the payload, so passing the address of a local is fine. The label built
            // next is only the preview under the cursor.
            ImGui::SetDragDropPayload(kPayload, &slot, sizeof slot);
            char label[16];
            setf(label, "%s%d", tb.prefix, i + 1);
            ImGui::TextUnformatted(label);
            ImGui::SameLine(0, 28);
            ImGui::TextUnformatted(who.name);
            ImGui::SameLine(0, 28);
            text_in(th, TH_SUCCESS, tr(who.host ? "Host" : tb.spectator ? "Watching" : "Connected"));
            ImGui::EndDragDropSource();
        }
    }

    ImGui::TableSetColumnIndex(1);
    centre_v();
    char label[16];
    setf(label, "%s%d", tb.prefix, i + 1);
    ImGui::TextUnformatted(label);

    ImGui::TableSetColumnIndex(2);
    centre_v();
    if (present) {
        np_draw_country_flag(th, who.country);
        // Names come from other players: drawn as text, never as a format.
        ImGui::TextUnformatted(who.name);
        if (!who.is_self) np_player_menu(m, th, who.player_id, who.name, nullptr);
        // Wire slot 1 is P2, the one seat whose card can become slot 2 for the match.
        if (!tb.spectator && slot == 1 && np::has(t, &Table::set_memcard_offer) && is_psx(m))
            memcard_icon(m, th, t, who, host);
    } else {
        text_in(th, TH_DIM, tr(tb.spectator ? "Open seat" : "Open slot"));
    }

    ImGui::TableSetColumnIndex(3);
    centre_v();
    if (!present) {
        text_in(th, TH_DIM, tr("Waiting"));
    } else {
        int colour = TH_DIM;
        const char* status = status_of(who, tb.spectator, colour);
        text_in(th, colour, tr(status));
        if (ImGui::IsItemHovered()) {
            // Keeps the "not selected their copy" hint away from members who are unready because
            // of known missing mods or files. A member with missing mods falls through to the BIOS
            // line, if that is known, since the files hint requires that no mods are missing.
            const bool lacks = who.files_known && (who.missing_mods > 0 || who.missing_files > 0);
            if (tb.spectator) {
                ImGui::SetTooltip("%s", tr("Runs the match in sync. Its controllers do not reach the game."));
            } else if (!who.host && !who.ready && !lacks) {
                ImGui::SetTooltip("%s", tr("Has not selected their copy of the game yet."));
            } else if (!who.host && who.files_known && who.missing_mods <= 0 && who.missing_files > 0) {
                ImGui::SetTooltip("%s %s", tr("Has to select:"), lobby_files_labels(m, who.file_keys).c_str());
            } else if (who.bios_known) {
                ImGui::SetTooltip("%s %s%s", tr("BIOS:"), who.uses_openbios ? "OpenBIOS" : "SCPH-1001",
                                  who.has_scph_dump ? "" : tr(" (no SCPH dump)"));
            }
        }
    }

    ImGui::TableSetColumnIndex(4);
    centre_v();
    // A negative latency means there is no reading and shows as a dash, as do the local player's
    // row and an empty seat.
    if (present && !who.is_self && who.latency_ms >= 0) {
        char ms[24];
        setf(ms, "%d ms", who.latency_ms);
        ImGui::TextUnformatted(ms);
    } else {
        text_in(th, TH_DIM, "—");
    }

    ImGui::TableSetColumnIndex(5);
    const ImVec2 cell = ImGui::GetCursorScreenPos();
    // Centres the 34 pixel button in the cell: 56 pixels of free width give an 11 pixel left
    // margin.
    ImGui::SetCursorScreenPos(ImVec2(cell.x + (ImGui::GetContentRegionAvail().x - 34) * 0.5f, cell.y + 4));
    const bool kick_ok = host && present && !who.host && np::has(t, &Table::kick_member);
    if (kick_ok) {
        if (ImGui::Button("##kick", ImVec2(34, 34))) t->kick_member(t->user_data, slot);
        tip(tr("Kick player"));
    } else {
        ImGui::InvisibleButton("##kick_off", ImVec2(34, 34));
        tip(tr(!host ? "Only the host can kick"
                     : !present ? (tb.spectator ? "Open seat" : "Open slot")
                                : who.host ? "Cannot kick the host" : "Kick unavailable"));
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                            ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetStyle().FrameRounding, 0,
                                            1.0f);
    }
    {
        // The boot is painted over whichever button was just submitted, whose rectangle is still
        // the last item's. Adding another item before this point would move the icon.
        char boot[16];
        emoji_display("🥾", boot, sizeof boot);
        const ImVec2 a = ImGui::GetItemRectMin();
        const ImVec2 sz = ImGui::CalcTextSize(boot);
        ImGui::GetWindowDrawList()->AddText(ImVec2(a.x + (34 - sz.x) * 0.5f, a.y + (34 - sz.y) * 0.5f),
                                            ImGui::GetColorU32(kick_ok ? ImGuiCol_Text : ImGuiCol_TextDisabled), boot);
    }
    (void)n;
    ImGui::PopID();
}

// Draws rows first to end - 1 of table ti, so that one seat table can be shown in two parts. An
// index outside the n valid tables draws nothing, not even the title.
void seat_table(LauncherModel* m, const LauncherTheme& th, const Table* t, const LobbySnapshot& s,
                const LobbySeatTable* tables, int n, const char* id, const char* title, int ti, int first, int end) {
    if (ti >= n) return;
    if (title) text_in(th, TH_DIM, title);
    const LobbySeatTable& tb = tables[ti];
    if (!ImGui::BeginTable(id, 6,
                           ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp))
        return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
    ImGui::TableSetupColumn(tr("Slot"), ImGuiTableColumnFlags_WidthFixed, 40);
    ImGui::TableSetupColumn(tr(tb.spectator ? "Spectator" : "Player"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(tr("Status"), ImGuiTableColumnFlags_WidthFixed, 100);
    ImGui::TableSetupColumn(tr("Latency"), ImGuiTableColumnFlags_WidthFixed, 72);
    ImGui::TableSetupColumn(tr("Kick"), ImGuiTableColumnFlags_WidthFixed, 56);
    ImGui::TableHeadersRow();
    // The range is clamped to the table: with three seats, asking for rows 2 to 4 draws row 2
    // alone. The unclipped i is passed on, so labels and wire slots stay right in a split view.
    for (int i = std::max(first, 0); i < std::min(end, tb.count); ++i) seat_row(m, th, t, s, tables, n, ti, i);
    ImGui::EndTable();
}

}  // namespace

// Gives 1 or 0 for the local player's first card slot, index 0 here. This value accompanies the
// offer when the icon is clicked.
int lobby_memcard_has_card(const LauncherModel* m) {
    if (!m || !is_psx(m) || !launcher_model_memcard_enabled(m, 0)) return 0;
    const char* path = m->settings.card1_path;
    // An empty path counts as having a card, and so does a path that cannot be checked because
    // there is no inspect callback. With both a path and a callback, the inspected flag decides.
    return (!path[0] || !m->memcard_inspect || m->memcard_inspected[0]) ? 1 : 0;
}

// Fills out with views into s and returns how many are valid. Nothing is copied, so s must outlive
// the tables. Players are table 0 with base 0; without spectator capacity out[1] is left unset and
// must not be read.
int lobby_seat_tables(const LobbySnapshot& s, LobbySeatTable out[2]) {
    out[0] = {s.seats, s.seat_present, s.seat_count, 0, false, "P"};
    if (s.spectator_capacity <= 0) return 1;
    out[1] = {s.spectators, s.spectator_present, s.spectator_capacity, s.spectator_base, true, "S"};
    return 2;
}

// Turns a drop into a host move, a move of oneself or a swap request. Here from is a wire slot,
// while target and row name a table and a row in it. Bad positions and a drop on the same seat are
// ignored silently; later failures are reported in lobby_status.
void lobby_drop_member(LauncherModel* m, const Table* t, const LobbySnapshot& s, int from, int target, int row) {
    LobbySeatTable tables[2];
    const int n = lobby_seat_tables(s, tables);
    int src_table = 0, src_row = 0;
    if (!m || target < 0 || target >= n || row < 0 || row >= tables[target].count) return;
    // The slot came from a drag payload, and the room may have changed since the drag began, so it
    // is looked up afresh in the current tables.
    if (!find_slot(tables, n, from, src_table, src_row)) return;
    const LobbySeatTable& dst = tables[target];
    const VivovaLauncherCNetplayMember& src = tables[src_table].members[src_row];
    const bool src_spect = tables[src_table].spectator;
    const bool crossing = dst.spectator || src_spect;
    const int to = dst.base + row;
    if (from == to) return;
    const bool host = s.is_host;
    // The host moves other members directly. Their own row takes this path only when it changes
    // table and the host may spectate; a host moving between player seats goes on to the swap and
    // move calls below.
    if (host && np::has(t, &Table::move_member) && (!src.is_self || (crossing && may_spectate(t)))) {
        if (t->move_member(t->user_data, from, to) != 0)
            setf(m->lobby_status, tr("Could not move %s to %s%d."), src.name, dst.prefix, row + 1);
        return;
    }
    // From here on the local player is the one moving, so a guest who drops somebody else changes
    // nothing.
    if (!src.is_self) return;
    const bool occupied = dst.present[row];
    if (crossing) {
        // Two drops would put the host among the spectators: the host moving there, or a
        // spectating guest swapping with the host's seat. Both need may_spectate. A host returning
        // to a player seat does not.
        const bool needs = (host && dst.spectator) || (!host && occupied && dst.members[row].host && src_spect);
        if (needs && !may_spectate(t)) {
            setf(m->lobby_status, "%s", tr("This room cannot run the match with the host in the spectator table."));
            return;
        }
    }
    // An occupied seat needs a swap request to its occupant, while a free one is taken by a plain
    // move. In both calls a nonzero result means failure.
    if (occupied) {
        if (!np::has(t, &Table::seat_swap_request))
            setf(m->lobby_status, tr("%s%d is taken."), dst.prefix, row + 1);
        else if (t->seat_swap_request(t->user_data, to) != 0)
            setf(m->lobby_status, tr("Could not ask %s to swap seats."), dst.members[row].name);
    } else if (!np::has(t, &Table::seat_move_self) || t->seat_move_self(t->user_data, to) != 0) {
        setf(m->lobby_status, tr("Could not move to %s%d (seat refused by the host)."), dst.prefix, row + 1);
    }
}

void draw_lobby_seats(LauncherModel* m, const LauncherTheme& th, const Table* t, const LobbySnapshot& s) {
    LobbySeatTable tables[2];
    const int n = lobby_seat_tables(s, tables);
    // Binds the arguments shared by the seat tables, leaving the id, title, table index and row
    // range to vary.
    auto table = [&](const char* id, const char* title, int ti, int first, int end) {
        seat_table(m, th, t, s, tables, n, id, title, ti, first, end);
    };
    if (s.link_mode) {
        text_in(th, TH_ACCENT_STRONG, tr("DIR-Irov lobby"));
        ImGui::SameLine(0, 0);
        text_in(th, TH_DIM, tr(" — two linked consoles, 2 players each"));
        table("lobby_players_a", tr("Console A — Players 1 & 2"), 0, 0, 2);
        ImGui::Spacing();
        // Console B shows rows 2 and 3 of the same player table, so its seats are still labelled
        // P3 and P4. With two seats the range is 2 to 2 and just the header appears.
        table("lobby_players_b", tr("Console B — Players 3 & 4"), 0, 2, std::min<int>(s.seat_count, 4));
        // The seat count is tested before the presence flags so that no seat past the count is
        // consulted. With three seats P3 alone decides; with four, both P3 and P4 must be absent.
        const bool b_empty = s.seat_count < 3 || (s.seat_count == 3 && !s.seat_present[2]) ||
                             (s.seat_count > 3 && !s.seat_present[2] && !s.seat_present[3]);
        if (b_empty) text_in(th, TH_DIM, tr("Console B is empty — the match will start as a standard 2-player race."));
    } else {
        table("lobby_players", s.spectator_capacity > 0 ? tr("Players") : nullptr, 0, 0, s.seat_count);
    }
    const VivovaLauncherCNetplayMember& p2 = s.seats[1];
    const bool allowed = !np::has(t, &Table::guest_memcards_allowed) || t->guest_memcards_allowed(t->user_data) != 0;
    // The count and presence tests come before p2's fields are read, so an unused seat's contents
    // do not matter.
    if (is_psx(m) && np::has(t, &Table::set_memcard_offer) && s.seat_count >= 2 && s.seat_present[1] &&
        p2.memcard_capable && p2.memcard_has_card && p2.memcard_offered && allowed) {
        char line[200];
        setf(line, tr("P2 (%s) brings their memory card — it is slot 2 for everyone this match."), p2.name);
        text_in(th, TH_DIM, line);
    }
    if (s.spectator_capacity > 0) {
        ImGui::Spacing();
        table("lobby_spectators", tr("Spectators"), 1, 0, s.spectator_capacity);
        // Presence is tested along with the host flag, so data left in an empty seat cannot bring
        // up the notice.
        bool host_watching = false;
        for (int i = 0; i < s.spectator_capacity; ++i)
            if (s.spectator_present[i] && s.spectators[i].host) host_watching = true;
        if (host_watching)
            wrapped_in(th, TH_DIM,
                       tr(s.is_host ? "You are hosting from the spectator table: you keep save states and the host "
                                      "controls; your controller is not in the game."
                                    : "The host is spectating and still runs the match."),
                       ImGui::GetContentRegionAvail().x);
    }
}

// Turns keys of the form "package/feature;package/feature" into a comma-separated list of labels,
// without repeats and in order of first appearance. Null or empty keys give an empty string.
std::string lobby_files_labels(const LauncherModel* m, const char* keys) {
    std::vector<std::string> labels;
    auto add = [&](const std::string& l) {
        if (std::find(labels.begin(), labels.end(), l) == labels.end()) labels.push_back(l);
    };
    const Provider* p = m ? provider_of(m) : nullptr;
    const bool can = p && p->feature_resource_count && p->feature_resource_get;
    const std::string all = keys ? keys : "";
    size_t at = 0;
    // The <= lets the last token through, and at = end + 1 then passes the size and ends the loop.
    // For "a/x;b/y" (size 7) the tokens start at 0 and 4, and at finishes at 8.
    while (at <= all.size()) {
        size_t end = all.find(';', at);
        if (end == std::string::npos) end = all.size();
        const std::string token = all.substr(at, end - at);
        at = end + 1;
        const size_t slash = token.find('/');
        if (token.empty() || slash == std::string::npos) continue;
        // Splits at the first slash, so any further slash stays in the feature id.
        const std::string package = token.substr(0, slash), feature = token.substr(slash + 1);
        bool any = false;
        if (can) {
            const int count = p->feature_resource_count(p->user_data, package.c_str(), feature.c_str());
            for (int i = 0; i < count; ++i) {
                VivovaLauncherCModResource r{};
                if (!p->feature_resource_get(p->user_data, package.c_str(), feature.c_str(), i, &r)) continue;
                // Forces a terminator, because the label was filled in by the provider and is read
                // as a C string next.
                r.label[sizeof r.label - 1] = '\0';
                if (!r.required) continue;
                add(r.label);
                any = true;
            }
        }
        // With no provider, or no required resource found, the feature id stands in, so the reader
        // still sees something for this key.
        if (!any) add(feature);
    }
    std::string out;
    for (const std::string& l : labels) out += (out.empty() ? "" : ", ") + l;
    return out;
}

// Walks the mod plan, the features of each entry and their resources, and collects required files
// with no selection on this machine. The results hold their own strings, so they do not depend on
// the plan entry. Without the needed callbacks the list is empty.
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* m, const Table* t) {
    std::vector<LobbyMissingFile> out;
    const Provider* p = m ? provider_of(m) : nullptr;
    if (!p || !p->feature_resource_count || !p->feature_resource_get || !np::has(t, &Table::mod_plan_count) ||
        !np::has(t, &Table::mod_plan_get))
        return out;
    const int plan = t->mod_plan_count(t->user_data);
    for (int i = 0; i < plan; ++i) {
        VivovaLauncherCNetplayModPlanEntry e;
        // Packages that are not installed are skipped: they are missing as mods, and their files
        // cannot be chosen yet.
        if (!np::fill(t, &Table::mod_plan_get, i, e) || !e.installed) continue;
        const std::string ids = e.feature_ids;
        size_t at = 0;
        while (at <= ids.size()) {
            size_t end = ids.find(',', at);
            if (end == std::string::npos) end = ids.size();
            const std::string feature = ids.substr(at, end - at);
            at = end + 1;
            if (feature.empty()) continue;
            const int count = p->feature_resource_count(p->user_data, e.package_id, feature.c_str());
            for (int k = 0; k < count; ++k) {
                VivovaLauncherCModResource r{};
                if (!p->feature_resource_get(p->user_data, e.package_id, feature.c_str(), k, &r)) continue;
                r.label[sizeof r.label - 1] = '\0';
                r.id[sizeof r.id - 1] = '\0';
                if (!r.required || r.selected) continue;
                // Files are matched by label, so one that several features need is listed once,
                // under the first feature that asked for it.
                const bool seen = std::any_of(out.begin(), out.end(), [&](const LobbyMissingFile& f) {
                    return std::strcmp(f.resource.label, r.label) == 0;
                });
                if (!seen) out.push_back({e.package_id, feature, e.package_name, r});
            }
        }
    }
    return out;
}

// Meant to be called on each frame: it recomputes the missing list, decides whether to open the
// popup, then draws it while it is open.
void lobby_required_files_prompt(LauncherModel* m, const LauncherTheme& th, const Table* t) {
    const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(m, t);
    std::string sig;
    for (const LobbyMissingFile& f : missing) sig += f.package_id + "/" + f.feature_id + "/" + f.resource.id + ";";
    if (sig != s_lobby_files_seen) {
        // A longer signature opens the prompt. Going from "p/f/a;" to "p/f/a;p/f/b;" is 6 to 12
        // characters and opens it; picking a file shortens the text, which is just recorded, so a
        // dismissed prompt stays closed.
        if (sig.size() > s_lobby_files_seen.size()) s_lobby_files_open = true;
        s_lobby_files_seen = sig;
    }
    const char* name = "Mod files needed";
    // An empty list withdraws the prompt. While the file picker is open the popup waits, and since
    // the flag stays set it comes up once the picker closes.
    if (missing.empty())
        s_lobby_files_open = false;
    else if (s_lobby_files_open && !g_picker.open && !ImGui::IsPopupOpen(name))
        ImGui::OpenPopup(name);
    // Applies to the next window, so it must come right before the popup begins. It acts only on
    // appearing, which lets the user move the popup afterwards.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(name, &s_lobby_files_open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const bool host = np::ask(t, &Table::is_host, 0) != 0;
    wrapped_in(th, TH_TEXT,
               tr(host ? "Mods enabled for this lobby use files from your own copy of other games. Select them before "
                         "you start the match."
                       : "The host enabled mods that use files from your own copy of other games. Select them so the "
                         "match can start."),
               520);
    ImGui::Spacing();
    for (const LobbyMissingFile& f : missing) {
        // The button text repeats between entries, so the full package, feature and resource key
        // keeps their ImGui ids apart.
        ImGui::PushID((f.package_id + "/" + f.feature_id + "/" + f.resource.id).c_str());
        ImGui::Separator();
        ImGui::TextUnformatted(f.resource.label);
        ImGui::SameLine();
        char pkg[96];
        setf(pkg, "(%s)", f.package_name.c_str());
        text_in(th, TH_DIM, pkg);
        if (f.resource.description[0]) wrapped_in(th, TH_DIM, f.resource.description, 520);
        wrapped_in(th, TH_WARNING, f.resource.status[0] ? f.resource.status : tr("Not selected"), 520);
        if (ImGui::Button(tr(f.resource.path[0] ? "Change file" : "Select file")))
            pick_mod_feature_resource(m, f.package_id.c_str(), f.feature_id.c_str(), f.resource, nullptr);
        ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::Spacing();
    // The signature is already stored by now, so clearing the flag keeps the prompt away until the
    // list grows or the state is reset.
    if (ImGui::Button(tr("Later"), ImVec2(120, 0))) s_lobby_files_open = false;
    // CloseCurrentPopup works on the popup being drawn, so it has to run before EndPopup.
    if (!s_lobby_files_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Titles the picker with the model's media noun, or "ROM" if that is null or empty, and passes
// file patterns when the model has some. Otherwise the picker is opened without a filter.
void lobby_pick_game_rom(LauncherModel* m) {
    if (!m) return;
    char title[64];
    setf(title, "Select %s", m->media_noun && m->media_noun[0] ? m->media_noun : "ROM");
    const GameImagePatterns p = game_image_patterns(m);
    if (p.list && p.count > 0)
        request_rom_picker(m, title, p.list, p.count, p.label, false);
    else
        request_rom_picker(m, title, nullptr, 0, nullptr, false);
}

// Forgets the signature as well as the flag. Against an empty signature any missing file counts as
// growth, so the prompt opens again even for the same files as before.
void lobby_seats_reset(void) {
    s_lobby_files_seen.clear();
    s_lobby_files_open = false;
}
