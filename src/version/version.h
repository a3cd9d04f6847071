// The program's title and version record.
#pragma once

inline constexpr char ApplicationTitle[] = "Receive Data From LumetoNet";
