# Debian libraries of the simulation layer: the rigid-body library under the physics worlds.
find_package(box2d REQUIRED)
target_link_libraries(${RUNNER_TARGET} PUBLIC box2d::box2d)
