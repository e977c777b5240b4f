#include "Velanto/Marchio/Icone.hpp"

#include <mutex>
#include <set>
#include <string>

#include "Fondamenta/Registro.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroIcone("icone");
}

const std::vector<Icona>& Icone::tabella() {
  // Code points from the font's own list (material-design-icons-iconfont).
  static const std::vector<Icona> t{
      {"exclamationmark.triangle.fill", 0xe002},                            // warning
      {"doc.on.clipboard", 0xe14f},                                         // content_paste
      {"hand.tap.fill", 0xe913},                                            // touch_app
      {"chevron.right", 0xe5cc},                                            // chevron_right
      {"xmark", 0xe5cd},                                                    // close
      {"stop.fill", 0xe047},                                                // stop
      {"sparkles", 0xe65f},                                                 // auto_awesome
      {"text.badge.checkmark", 0xe8ce, 1, "testo con spunta: spellcheck"},  // spellcheck
      // The settings window's tabs.
      {"gearshape", 0xe8b8},              // settings
      {"character.book.closed", 0xea19},  // menu_book
      {"text.insert", 0xf1c6},            // text_snippet
      {"clock.arrow.circlepath", 0xe889}, // history
      {"person.crop.circle", 0xe853},     // account_circle
      {"person.2", 0xe7ef},               // group
      {"hand.raised", 0xe925},            // pan_tool
      // The tray's status symbols; the tray draws the ring or disc around them.
      {"waveform", 0xe1b8},                  // graphic_eq
      {"exclamationmark.triangle", 0xf083},  // warning_amber
      {"ellipsis", 0xe5d3},                  // more_horiz
      {"pause", 0xe034},                     // pause
      // The hub: sidebar sections, footer, toolbar and pages.
      {"house", 0xe88a},                  // home
      {"person.2.wave.2", 0xe91f},        // record_voice_over
      {"chart.bar", 0xe26b},              // bar_chart
      {"textformat", 0xe165},             // text_format
      {"wand.and.stars", 0xe663},         // auto_fix_high
      {"note.text", 0xf1fc},              // sticky_note_2
      {"trash", 0xe872},                  // delete
      {"map", 0xe55b},                    // map
      {"person.badge.plus", 0xe7fe},      // person_add
      {"gift", 0xe8f6},                   // card_giftcard
      {"questionmark.circle", 0xe8fd},    // help_outline
      {"bell", 0xe7f4},                   // notifications
      {"bell.badge", 0xe7f7},             // notifications_active
      {"play.circle", 0xe039},            // play_circle_outline
      {"doc.on.doc", 0xe14d},             // content_copy
      {"checkmark", 0xe5ca},              // check
      {"square.and.pencil", 0xe745},      // edit_note
      {"magnifyingglass", 0xe8b6},        // search
      {"xmark.circle.fill", 0xe5c9},      // cancel
      {"chevron.left", 0xe5cb},           // chevron_left
      {"envelope", 0xe0e1},               // mail_outline
      {"text.word.spacing", 0xe261},      // short_text
      {"speedometer", 0xe9e4},            // speed
      {"flame", 0xef55},                  // local_fire_department
      {"arrow.up", 0xe5d8},               // arrow_upward
      {"arrow.down", 0xe5db},             // arrow_downward
      {"square.and.arrow.down", 0xe9fc},  // upload_file
      {"plus", 0xe145},                   // add
      {"checkmark.circle.fill", 0xe86c},  // check_circle
      {"circle", 0xe836},                 // radio_button_unchecked
      {"circle.fill", 0xe061},            // fiber_manual_record
      {"square", 0xe835},                 // check_box_outline_blank
      {"checkmark.square", 0xe834},       // check_box
      // The trash's kinds and the history, transforms and glossary pages.
      {"doc.text", 0xe873},                     // description
      {"pencil", 0xe3c9},                       // edit
      {"questionmark.bubble", 0xe94c},          // contact_support
      {"arrow.triangle.2.circlepath", 0xe627},  // sync
      {"list.bullet.rectangle", 0xe0ee},        // list_alt
      {"folder", 0xe2c7},                       // folder
      {"text.bubble", 0xe0b9},                  // comment
      // The meeting panels.
      {"record.circle", 0xe837},  // radio_button_checked
      {"play.fill", 0xe037},      // play_arrow
      {"pause.fill", 0xe034},     // pause
      {"character.bubble", 0xe8e2},                                               // translate
      {"rectangle.dashed.badge.record", 0xe0e2, 1, "schermo da condividere"},     // screen_share
      {"rectangle.inset.filled.badge.record", 0xe308, 1, "schermo condiviso"},    // cast_connected
      {"textformat.size.smaller", 0xe262, 0.75, "testo piccolo"},                 // text_fields
      {"textformat.size.larger", 0xe245},                                         // format_size
      {"pin", 0xe882, 1, "in primo piano"},                                       // flip_to_front
      {"link", 0xe157},                                                           // link
      {"link.badge.plus", 0xe178},                                                // add_link
      {"clock", 0xe8b5},                                                          // schedule
      {"pause.circle", 0xe036},                                                   // pause_circle_outline
      // The meeting page's player and notice.
      {"play.circle.fill", 0xe038},    // play_circle_filled
      {"pause.circle.fill", 0xe035},   // pause_circle_filled
      {"gobackward.15", 0xe020},       // fast_rewind
      {"goforward.15", 0xe01f},        // fast_forward
      {"info.circle", 0xe88f},         // info_outline
      {"exclamationmark.circle", 0xe001},  // error_outline
      {"square.grid.2x2", 0xe8f0},         // view_module
      {"mappin.and.ellipse", 0xe55f},  // place
      {"building.2", 0xe0af},          // business
      // The meetings window.
      {"tray.full", 0xe156},          // inbox
      {"stop.circle.fill", 0xe047},   // stop (no filled circle in the font)
      {"folder.badge.plus", 0xe2cc},  // create_new_folder
      {"ellipsis.circle", 0xe5d3},    // more_horiz
      {"sidebar.right", 0xe949},      // vertical_split
      {"chevron.down", 0xe5cf},       // expand_more
  };
  return t;
}

std::optional<Icona> Icone::trova(std::string_view nome) {
  for (const auto& i : tabella())
    if (i.nome == nome) return i;
  return std::nullopt;
}

QString Icone::glifo(const QString& nome) const {
  const auto n = nome.toStdString();
  if (auto i = trova(n)) return QString::fromUcs4(&i->glifo, 1);
  static std::mutex m;
  static std::set<std::string> segnalate;
  std::lock_guard l(m);
  if (segnalate.insert(n).second) registroIcone.avviso("icone: simbolo senza glifo: {}", n);
  return {};
}

double Icone::scala(const QString& nome) const {
  auto i = trova(nome.toStdString());
  return i ? i->scala : 1;
}

}  // namespace velanto
