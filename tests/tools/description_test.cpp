// The mkgame description format: what each statement puts into the game model, and the
// messages for descriptions that are wrong.
#include <gtest/gtest.h>

#include "gamebuild/description.h"
#include "gamebuild/error.h"
#include "tools/tools_support.h"

namespace {

// Parses descriptions into the game model without building a file. The first test walks through
// the model of the shared sample, where objects, rooms and code refer to each other by index, so
// the order of definition decides the expected numbers. The second gives short faulty descriptions
// and expects a message for each, mostly with the file name and line.
TEST(Description, SampleFillsTheModel) {
  gb::Game g = gb::parse_description(kSampleGame, "sample.game");
  const gb::Header& h = g.header;
  EXPECT_EQ(h.name, "sample");
  EXPECT_EQ(h.display, "Sample Game");
  EXPECT_EQ(h.project, "sample_project");
  EXPECT_EQ(h.config, "Release");
  EXPECT_EQ(h.width, 800u);
  EXPECT_EQ(h.height, 600u);
  EXPECT_EQ(h.major, 2u);
  EXPECT_EQ(h.flags, 0x8042u);
  EXPECT_EQ(h.game_id, 77u);
  EXPECT_EQ(h.game_speed, 50.0f);
  EXPECT_TRUE(h.debug_disabled);
  EXPECT_EQ(h.features_hi, 0x02000000u);
  EXPECT_EQ(g.options.flags, 0x14u);
  ASSERT_EQ(g.options.constants.size(), 2u);
  EXPECT_EQ(g.options.constants[1].value, "hello there");
  ASSERT_EQ(g.languages.languages.size(), 2u);
  EXPECT_EQ(g.languages.languages[1].texts[0], "Hallo");

  // Code entries in the order they are written, named after their owners.
  std::vector<std::string> names;
  // The position in this list is the index by which other records name code: scr_hp is 2,
  // cc_marker 3 and the creation code of rm_start 9. A new code block in the sample shifts the
  // indices after it, here and in the builder tests.
  for (const gb::CodeEntry& c : g.codes) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "bsl_GlobalInit_0", "bsl_Script_scr_twice", "bsl_Script_scr_hp", "cc_marker",
                       "bsl_Object_obj_base_Create_0", "bsl_Object_obj_base_Collision_obj_ball",
                       "bsl_Object_obj_ball_Step_begin", "bsl_Object_obj_ball_Other_10",
                       "bsl_Object_obj_ball_Draw_64", "bsl_Room_rm_start_Create"}));
  // Holds code indices, not names: entry 0 is bsl_GlobalInit_0.
  EXPECT_EQ(g.global_init, (std::vector<int32_t>{0}));
  ASSERT_EQ(g.scripts.size(), 2u);
  EXPECT_EQ(g.scripts[1].name, "scr_hp");
  EXPECT_EQ(g.scripts[1].code, 2);
  EXPECT_EQ(g.codes[1].code.arg_count, 1u);

  ASSERT_EQ(g.objects.size(), 2u);
  const gb::Object& base = g.objects[0];
  const gb::Object& ball = g.objects[1];
  EXPECT_EQ(base.sprite, 3);
  EXPECT_EQ(ball.parent, 0);  // named before its definition order allows: resolved at the end
  EXPECT_FALSE(ball.visible);
  EXPECT_TRUE(ball.solid && ball.persistent);
  EXPECT_EQ(ball.mask, 2);
  ASSERT_EQ(base.events.size(), 2u);
  EXPECT_EQ(base.events[1].type, 4u);
  // For a collision event the subtype is the index of the other object. obj_ball is defined after
  // obj_base, so this also covers a reference to a later object.
  EXPECT_EQ(base.events[1].subtype, 1);  // collision with obj_ball
  ASSERT_EQ(ball.events.size(), 3u);
  EXPECT_EQ(ball.events[0].type, 3u);
  EXPECT_EQ(ball.events[0].subtype, 1);  // step begin
  EXPECT_EQ(ball.events[2].type, 8u);
  EXPECT_EQ(ball.events[2].subtype, 64);
  // Entry 7 is the Other_10 event of obj_ball; word 0 is the instruction and word 1 its operand.
  EXPECT_EQ(g.codes[7].code.words[1], 0u);  // push.i obj_base: the object's index

  ASSERT_EQ(g.rooms.size(), 2u);
  const gb::Room& r = g.rooms[0];
  EXPECT_EQ(r.width, 1024);
  EXPECT_FALSE(r.show_colour);
  EXPECT_TRUE(r.persistent);
  EXPECT_EQ(r.caption, "Start");
  EXPECT_TRUE(r.physics);
  // 9.8 has no exact binary form, hence the tolerant comparison; values such as 50 and 45 are
  // exact and compared directly.
  EXPECT_FLOAT_EQ(r.gravity_y, 9.8f);
  EXPECT_EQ(r.flags, 1u);  // a view switches the views on
  ASSERT_EQ(r.views.size(), 2u);
  EXPECT_EQ(r.views[0].follow, 1);
  EXPECT_EQ(r.views[1].port_w, 200);
  EXPECT_EQ(r.code, 9);
  ASSERT_EQ(r.instances.size(), 3u);
  const gb::RoomInstance& in = r.instances[1];
  EXPECT_EQ(in.object, 1);
  EXPECT_EQ(in.id, 100050);
  EXPECT_EQ(in.xscale, 2.0f);
  EXPECT_EQ(in.colour, 0x80FF0000u);
  EXPECT_EQ(in.angle, 45.0f);
  // Index 3 is cc_marker, a code block defined on its own and named by the instance; the next line
  // expects the same entry as pre-creation code.
  EXPECT_EQ(in.code, 3);
  EXPECT_EQ(in.precreate, 3);
  EXPECT_EQ(r.instances[0].id, -1);  // handed out by the builder
  EXPECT_EQ(g.rooms[1].flags, 2u);
  // The sample lists its second room first, so the play order differs from the order of definition
  // and the two cannot be confused.
  EXPECT_EQ(g.room_order, (std::vector<int32_t>{1, 0}));
  ASSERT_EQ(g.raw_chunks.size(), 1u);
  // Counted in bytes: 12 is three 32-bit words.
  EXPECT_EQ(g.raw_chunks[0].payload.size(), 12u);
}

// Several cases depend on when a fault is noticed. The 'scale' case never defines object o, yet
// the missing value is what gets reported, while the 'code none' case has to define o so that the
// unknown code is the only fault. An object left open is reported on the line after the last, 4
// for three lines of text, whereas open code names the line where it starts. A word that is no
// known event is read as a number, which explains the message for 'jump'.
TEST(Description, ReportsMistakesWithTheirLine) {
  // Each pair is a description and a part of its expected message; the lambda passes "d.game" as
  // the file name, which is where the prefix comes from.
  ExpectErrors({
      {"name x\nwindow 10", "d.game:2: usage: window WIDTH HEIGHT"},
      {"colour 3", "d.game:1: unknown statement 'colour'"},
      {"object a\n  sprite x\nend", "d.game:2: unknown sprite 'x'"},
      {"object a\nend\nobject a\nend", "d.game:3: object 'a' defined twice"},
      {"object a\n  parent b\nend", "d.game:2: unknown object 'b'"},
      {"object a\n  event create\n    push.i 1\n", "missing 'end' of the code that starts at line 2"},
      {"object a\n  event create\n  end\n", "d.game:4: missing 'end' of object a"},
      {"object a\n  event jump\n  end\nend", "d.game:2: expected a number, found 'jump'"},
      {"object a\n  event collision b\n  end\nend", "d.game:2: unknown object 'b'"},
      {"room r\n  instance nobody 1 2\nend", "d.game:2: unknown object 'nobody'"},
      {"object o\nend\nroom r\n  instance o 1 2 code none\nend", "d.game:4: unknown code 'none'"},
      {"room r\n  instance o 1 2 scale 1\nend", "d.game:2: 'scale' needs 2 value(s)"},
      {"order nowhere", "d.game:1: unknown room 'nowhere'"},
      {"script s\n  push.i 1\n  jump\nend", "d.game:3: unknown mnemonic 'jump'"},
      {"object s\nend\nroom s\nend", "the name 's' is used for two kinds of resource"},
      {"name \"open", "d.game:1: unterminated string"},
      {"chunk TOOLONG 1", "d.game:1: usage: chunk TAG WORD..."},
      {"texture_page no_such_file.png", "d.game:1: cannot open no_such_file.png"},
      {"texture_entry e 0 1 2 3", "d.game:1: usage: texture_entry"},
      {"texture_entry e 0 0 0 4 4 offset 1", "d.game:1: usage: texture_entry"},
      {"texture_entry e 0 0 0 4 4\ntexture_entry e 0 0 0 4 4", "d.game:2: texture entry 'e' defined twice"},
      {"embedded name nowhere", "d.game:1: unknown texture entry 'nowhere'"},
  }, [](const char* text) { gb::parse_description(text, "d.game"); });
}

}  // namespace
