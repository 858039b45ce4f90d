/*
 * Runs a table of bad inputs through a callable and holds a sample game description for the tools
 * tests. Each input has to make the callable throw gb::Error with the expected phrase in its text.
 * An exception of another type is not caught here and leaves the function, so the remaining cases
 * are not run.
 */
#include "tools/tools_support.h"

#include <gtest/gtest.h>

#include <string>

#include "gamebuild/error.h"

void ExpectErrors(const std::vector<ErrorCase>& cases, const std::function<void(const char*)>& f) {
  for (const ErrorCase& c : cases) {
    try {
      f(c.text);
      // Reached only when f returned without throwing. The failure is not fatal, so the later
      // cases still run.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const gb::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// The header's extern declaration gives this const pointer external linkage; without it the name
// would be local to this file and other tests could not link to it. Names may be used ahead of
// their definition: obj_base's collision event refers to obj_ball, which comes later. In the step
// event, local.i counts up from 0 and the loop ends at 3, so global.lives_left is copied into
// self.hp three times.
const char* const kSampleGame = R"(# every statement of the description format
name sample
display "Sample Game"
project sample_project
config Release
window 800 600
major 2
bytecode 16
flags 0x8042
game_id 77
game_speed 50
last_tile 10000020
steam_app_id 480
debugger_port 6600
debug_disabled 1
features 0x1 0x02000000
option_flags 0x14
window_colour 0x112233
constant VersionMajor 2
constant greeting "hello there"
language_keys k_hello k_bye
language English en "Hello" "Bye"
language Deutsch de "Hallo" "Tschuess"

globalinit
  push.i 1
  pop.v.i global.lives_left
end

script scr_twice
  .args value
  push.v arg.value
  push.i 2
  conv.i.v
  mul.v.v
  ret.v
end

script scr_hp
  push.v self.hp
  push.v self.hp
  add.v.v
  call.i scr_twice 1
  ret.v
end

code cc_marker
  push.s "marker"
  pop.v.s self.tag
end

object obj_base
  sprite 3
  depth 10
  event create
    push.i 100
    pop.v.i self.hp
  end
  event collision obj_ball
    call.i instance_destroy 0
    popz.v
  end
end

object obj_ball
  parent obj_base
  mask 2
  visible 0
  solid 1
  persistent 1
  event step begin
    .locals i
    push.i 0
    pop.v.i local.i
  top:
    push.v local.i
    push.i 3
    conv.i.v
    set.v.v lt
    bf done
    push.v global.lives_left
    pop.v.v self.hp
    push.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
  done:
  end
  event other 10
    push.i obj_base
    pushenv over
  again:
    call.i scr_hp 0
    popz.v
  over:
    popenv again
  end
  event 8 64
    push.v self.x
    push.v self.y
    push.s "ball"
    call.i draw_text 3
    popz.v
  end
end

room rm_start
  size 1024 768
  speed 60
  colour 0x000080
  show_colour 0
  persistent 1
  caption "Start"
  physics 0 9.8 0.1
  view 0 0 512 384 0 0 1024 768 follow obj_ball
  view 10 10 100 100 0 0 200 200
  code
    push.s "start"
    call.i show_debug_message 1
    popz.v
  end
  instance obj_ball 10 20
  instance obj_ball 30 40 id 100050 scale 2 0.5 colour 0x80FF0000 angle 45 code cc_marker precreate cc_marker
  instance obj_base 0 0
end

room rm_next
  flags 2
  instance obj_base 5 5
end

order rm_next rm_start
chunk ZZZZ 1 2 3
)";
