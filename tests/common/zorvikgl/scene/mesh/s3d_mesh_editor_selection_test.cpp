// Point selections of the editable mesh, as one table over one editor:
// derived faces, edges and whole lines; expansion over seams and groups;
// moving by weight; the set conversions; storing by patch position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace mesh_selection_test {
namespace {

using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S4DMatrix;
using Patch = S3DMeshEditor::Patch;
using Selection = S3DMeshEditor::Selection;

// Patches A to E; vertex i of a grid at (i % columns, i / columns, 0).
//   A 2 × 2 open, every face present.
//   B 3 × 2, columns closed (quads 0, 1, 2); group {0, 4}.
//   C 2 × 2 open, face 0 absent; extra vertex 4 and triangle (0, 1, 4) of
//     value 0 (face 4).
//   D one open line of 3; E one line of 3 with closed columns; F one open
//     column of 3.
// Seam set {A3, B0, C0}. "Stranger" is a patch of no editor.
struct Fixture {
  // Declared first because each patch that Grid makes takes a pointer to this editor's seam sets.
  S3DMeshEditor editor;
  // Built without seam sets and never inserted, so FindPatch does not know it. It also has no
  // vertices, which is why its positions print as an empty string after a move.
  Patch stranger{nullptr};

  // The order of the Grid calls fixes the letters, since each patch goes in at the end: A is index
  // 0, F is index 5. Reordering them would change the meaning of every selection and expected
  // string in the table.
  Fixture() {
    Grid(2, 2, 0);
    Grid(3, 2, Patch::flagColumnsClosed);
    const uint32_t group[2] = {0, 4};
    P('B')->AddDegenerateGroup(0, group, 2);
    Patch* c = Grid(2, 2, 0);
    c->FaceMap()[0] = 0;
    // The vertex has to exist before the triangle below names it as a corner. The grid took
    // vertices 0 to 3, so the new one is 4.
    c->InsertVertices(4, 1);
    const uint32_t corners[3] = {0, 1, 4};
    EXPECT_TRUE(c->InsertTriangle(0, 0, corners));
    Grid(3, 1, 0);
    Grid(3, 1, Patch::flagColumnsClosed);
    Grid(1, 3, 0);
    // The seam refers to patches by pointer, so it can be added only once A, B and C are in the
    // editor.
    const S3DMeshEditor::PatchPoint seam[3] = {{P('A'), 3}, {P('B'), 0}, {P('C'), 0}};
    EXPECT_EQ(editor.AddSeamSet(0, seam, 3), 0);
  }
  // Makes one face slot per vertex whether or not a quad starts there. An open 2 × 2 grid thus has
  // four slots but one quad, face 0, and extra triangles are numbered after the slots: the one in
  // C is face 4, not face 1.
  Patch* Grid(uint32_t columns, uint32_t lines, uint32_t flags) {
    auto* patch = new Patch(&editor.SeamSets());
    patch->InsertVertices(0, columns * lines);
    patch->InsertFaces(0, columns * lines);
    patch->SetGridSize(columns, lines);
    patch->SetFlags(flags);
    for (uint32_t i = 0; i < columns * lines; ++i) {
      patch->Positions()[i] = {float(i % columns), float(i / columns), 0};
    }
    editor.InsertPatch(editor.GetPatchCount(), patch);
    return patch;
  }
  // 'A'…'F', '?' for the stranger, '-' for none.
  Patch* P(char name) {
    // Letters are not range checked: a name other than '?' and '-' must be the letter of a patch
    // already inserted.
    return name == '?' ? &stranger : name == '-' ? nullptr : editor.GetPatch(uint32_t(name - 'A'));
  }
  std::string Name(const Patch* patch) const {
    if (patch == nullptr) {
      return "-";
    }
    // The null test comes first so that an entry without a patch prints as "-", distinct from a
    // patch the editor does not hold, which prints as "?".
    const int index = editor.FindPatch(patch);
    return index < 0 ? "?" : std::string(1, char('A' + index));
  }
};

// Entries given as "A3:0.5" (weight 1 when left out).
Selection Select(Fixture& f, std::initializer_list<const char*> entries) {
  Selection selection;
  for (const char* e : entries) {
    const std::string text(e);
    const size_t colon = text.find(':');
    const float weight = colon == std::string::npos ? 1.0f : std::stof(text.substr(colon + 1));
    // For "A3:0.5" the colon is at 2, so one character, "3", is the vertex. Without a colon, npos
    // - 1 is a huge count that substr cuts at the end of the text, so "A3" also gives vertex 3.
    selection.Append({f.P(text[0]), uint32_t(std::stoul(text.substr(1, colon - 1))), weight});
  }
  // Entries are appended in the order the table writes them, while the set is ordered by patch
  // address, so sorting waits until the last one is in.
  selection.Normalize();
  return selection;
}

// Every set is sorted and free of duplicates.
template <class T>
void ExpectSet(const SSystem::SArraySet<T>& set) {
  // Starting at 1 lets empty and single-entry sets pass. The strict comparison fails on equal
  // neighbours as well as on wrong order.
  for (unsigned i = 1; i < set.GetLength(); ++i) {
    EXPECT_TRUE(set[i - 1] < set[i]) << "entry " << i;
  }
}

// Tokens joined in name order (the set order follows patch addresses).
std::string Joined(std::vector<std::string> tokens) {
  // Sorts its own copy by character code, so "-" comes before "?", and both before the letters;
  // columns ("Ac0") come before lines ("Al0"). Expected strings must be written in this order.
  std::sort(tokens.begin(), tokens.end());
  std::string out;
  for (const std::string& t : tokens) {
    out += (out.empty() ? "" : " ") + t;
  }
  return out;
}

std::string Weight(float w) {
  char text[32];
  // Six significant digits hide float noise: 0.8f prints as "0.8". A negative zero would print as
  // "-0" and not match "0".
  std::snprintf(text, sizeof text, "%g", double(w));
  return text;
}

std::string Points(const Fixture& f, const Selection& selection) {
  ExpectSet(selection);
  std::vector<std::string> tokens;
  for (const auto& p : selection) {
    tokens.push_back(f.Name(p.patch) + std::to_string(p.vertex) + ":" + Weight(p.weight));
  }
  return Joined(tokens);
}

// Prints the four derived sets as one string, after checking the order of each set while it is
// still in the editor's own order. Edges read smaller vertex first, so the wrap-around edge of B's
// first line is "B0-2".
std::string Derived(Fixture& f, const Selection& selection) {
  SSystem::SArraySet<S3DMeshEditor::PatchFace> faces, hidden;
  SSystem::SArraySet<S3DMeshEditor::PatchEdge> edges;
  SSystem::SArraySet<S3DMeshEditor::PatchLine> lines;
  f.editor.DeriveSelection(faces, hidden, edges, lines, selection);
  ExpectSet(faces);
  ExpectSet(hidden);
  ExpectSet(edges);
  ExpectSet(lines);
  std::vector<std::string> faceNames, hiddenNames, edgeNames, lineNames;
  for (const auto& x : faces) {
    faceNames.push_back(f.Name(x.patch) + std::to_string(x.face));
  }
  for (const auto& x : hidden) {
    hiddenNames.push_back(f.Name(x.patch) + std::to_string(x.face));
  }
  for (const auto& x : edges) {
    edgeNames.push_back(f.Name(x.patch) + std::to_string(x.smaller) + "-" + std::to_string(x.larger));
  }
  for (const auto& x : lines) {
    lineNames.push_back(f.Name(x.patch) + (x.kind == 0 ? "l" : "c") + std::to_string(x.index));
  }
  return "faces[" + Joined(faceNames) + "] hidden[" + Joined(hiddenNames) + "] edges[" + Joined(edgeNames) +
         "] lines[" + Joined(lineNames) + "]";
}

// Tokens are sorted as text, so vertex 10 would come before vertex 2. The patches printed here
// have fewer than ten vertices, which keeps them in index order.
std::string Positions(const Patch& p) {
  std::vector<std::string> tokens;
  for (uint32_t i = 0; i < p.GetVertexCount(); ++i) {
    const auto& v = p.Positions()[i];
    tokens.push_back(std::to_string(i) + "(" + Weight(v.x) + "," + Weight(v.y) + "," + Weight(v.z) + ")");
  }
  return Joined(tokens);
}

S4DMatrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Clears every patch's dirty state so a case sees what it changes.
void SaveClean(Fixture& f) {
  // The set is a throwaway target; the save is made for its effect on the editor's own modified
  // flag. The flags of the patches are then lowered one by one.
  ZorvikGL::S3DMeshBufferData set;
  f.editor.SaveMeshData(set);
  for (uint32_t i = 0; i < f.editor.GetPatchCount(); ++i) {
    f.editor.GetPatch(i)->SetModified(false);
  }
}

struct Case {
  const char* name;
  // The list merely refers to its array, which lives as long as the Case it initialises in place.
  // A copied Case would still point at the array of the one it came from, so the table stays a
  // plain array of aggregates.
  std::initializer_list<const char*> selection;
  // Gets the selection by reference because several operations change it in place. The string it
  // returns is compared with the expected text.
  std::function<std::string(Fixture&, Selection&)> run;
  const char* expected;
};

const auto derive = [](Fixture& f, Selection& s) { return Derived(f, s); };
const auto expand = [](Fixture& f, Selection& s) {
  f.editor.ExpandSelection(s);
  return Points(f, s);
};

TEST(MeshEditorSelectionTest, SelectionTable) {
  const Case cases[] = {
      {"the corners of a present quad: its face, four edges, both lines and columns", {"A0", "A1", "A2", "A3"},
       derive, "faces[A0] hidden[] edges[A0-1 A0-2 A1-3 A2-3] lines[Ac0 Ac1 Al0 Al1]"},
      {"the corners of an absent quad: hidden only", {"C0", "C1", "C2", "C3"}, derive,
       "faces[] hidden[C0] edges[C0-1 C0-2 C1-3 C2-3] lines[Cc0 Cc1 Cl0 Cl1]"},
      {"a whole line of closed columns: the line once, the wrap-around edge", {"B0", "B1", "B2"}, derive,
       "faces[] hidden[] edges[B0-1 B0-2 B1-2] lines[Bl0]"},
      {"part of a line: edges, no line", {"B0", "B1", "B5"}, derive, "faces[] hidden[] edges[B0-1] lines[]"},
      {"a whole closed column (two lines)", {"B1", "B4"}, derive, "faces[] hidden[] edges[B1-4] lines[Bc1]"},
      {"three of four corners: no face", {"A0", "A1", "A3"}, derive,
       "faces[] hidden[] edges[A0-1 A1-3] lines[Ac1 Al0]"},
      {"an absent extra triangle", {"C0", "C1", "C4"}, derive,
       "faces[] hidden[C4] edges[C0-1 C0-4 C1-4] lines[Cl0]"},
      {"an open strip: no edge between its ends", {"D0", "D1", "D2"}, derive,
       "faces[] hidden[] edges[D0-1 D1-2] lines[Dl0]"},
      {"an open column: no edge between its ends", {"F0", "F1", "F2"}, derive,
       "faces[] hidden[] edges[F0-1 F1-2] lines[Fc0]"},
      {"a closed strip: its ends meet", {"E0", "E1", "E2"}, derive,
       "faces[] hidden[] edges[E0-1 E0-2 E1-2] lines[El0]"},
      {"entries of no patch of the editor are passed over", {"?0", "?1", "-2", "A0", "A1"}, derive,
       "faces[] hidden[] edges[A0-1] lines[Al0]"},
      {"nothing selected", {}, derive, "faces[] hidden[] edges[] lines[]"},

      {"a seam point spreads its weight; selected points keep theirs", {"A3:0.5", "B0:0.8"}, expand,
       "A3:0.5 B0:0.8 B4:0.8 C0:0.5"},
      {"through a seam, then through the group of the point reached", {"C0:0.25"}, expand,
       "A3:0.25 B0:0.25 B4:0.25 C0:0.25"},
      {"a group member takes in its group, not the seam beyond", {"B4:0.3"}, expand, "B0:0.3 B4:0.3"},
      {"unmerged points and strangers stay as they are", {"A0:0.5", "?3:0.5", "-0:1"}, expand,
       "-0:1 ?3:0.5 A0:0.5"},

      {"weight 0.25 of a move by (4, 0, 0) moves by (1, 0, 0); weight 0 stays; weight 1 moves whole",
       {"A1:0.25", "A2:0", "A3:1", "?0:1"},
       [](Fixture& f, Selection& s) {
         // Building the fixture also changes patches, so the flags are lowered first; what is
         // checked below then comes from the move alone.
         SaveClean(f);
         const float t[3] = {4, 0, 0};
         f.editor.TransformPoints(s, Identity(), t);
         EXPECT_TRUE(f.editor.IsUpdateNeeded());
         EXPECT_TRUE(f.editor.IsModified());
         EXPECT_TRUE(f.P('A')->IsModified());
         EXPECT_TRUE(f.P('A')->IsGeometryDirty());
         // A3 shares a seam with B0, yet B stays unmodified: moving touches the selected points
         // and does not follow seams. A caller that wants the seam to stay closed expands the
         // selection first.
         EXPECT_FALSE(f.P('B')->IsModified());
         return Positions(*f.P('A')) + " | " + Positions(f.stranger);
       },
       "0(0,0,0) 1(2,0,0) 2(0,1,0) 3(5,1,0) | "},
      {"the upper-left 3 × 3 part turns, the translation after; half weight halfway", {"B4:0.5", "B5"},
       [](Fixture& f, Selection& s) {
         // Rows are (0, -1, 0) and (1, 0, 0), so (x, y) becomes (-y, x). B5 goes from (2, 1, 0) to
         // (-1, 2, 0), then to (-1, 2, 2). B4 would go from (1, 1, 0) to (-1, 1, 2) and at half
         // weight stops at (0, 1, 1). The nines would show up in the result if the fourth row or
         // column were used.
         S4DMatrix m = {0, -1, 0, 9, 1, 0, 0, 9, 0, 0, 1, 9, 9, 9, 9, 9};  // a quarter turn about z
         const float t[3] = {0, 0, 2};
         f.editor.TransformPoints(s, m, t);
         return Positions(*f.P('B'));
       },
       "0(0,0,0) 1(1,0,0) 2(2,0,0) 3(0,1,0) 4(0,1,1) 5(-1,2,2)"},
      {"points strictly above the threshold", {"A0:0.5", "A1:0.75", "B0", "?2:0.9", "C3:0"},
       [](Fixture& f, Selection& s) {
         SSystem::SArraySet<S3DMeshEditor::PatchPoint> points;
         points.Append({f.P('D'), 0});  // replaced
         // A0 sits exactly on 0.5 and drops out. The stranger's point stays, since this static
         // function has no editor to look patches up in.
         S3DMeshEditor::SelectPointsAbove(0.5f, points, s);
         ExpectSet(points);
         Selection back;
         // Converted back so that Points can print the result; the conversion gives weight 1, so
         // A1 shows 1 and not its earlier 0.75.
         S3DMeshEditor::PointsToSelection(back, points);
         return Points(f, back);
       },
       "?2:1 A1:1 B0:1"},
      {"points to a selection of weight 1, duplicates once", {},
       [](Fixture& f, Selection& s) {
         // A plain array, not a set, so that the input can hold B1 twice and be out of order.
         SSystem::SArray<S3DMeshEditor::PatchPoint> points;
         points.Add({f.P('B'), 1});
         points.Add({f.P('A'), 0});
         points.Add({f.P('B'), 1});
         s.Append({f.P('E'), 2, 0.5f});  // replaced
         S3DMeshEditor::PointsToSelection(s, points);
         return Points(f, s);
       },
       "A0:1 B1:1"},
      {"patches to a selection of all their vertices", {"C1:0.5"},
       [](Fixture& f, Selection& s) {
         SSystem::SArray<Patch*> patches;
         patches.Add(f.P('D'));
         patches.Add(f.P('A'));
         patches.Add(f.P('D'));
         S3DMeshEditor::PatchesToSelection(s, patches);
         return Points(f, s);
       },
       "A0:1 A1:1 A2:1 A3:1 D0:1 D1:1 D2:1"},
      {"the distinct patches, appended in selection order", {"B1", "A0", "B3", "A2", "-1"},
       [](Fixture& f, Selection& s) {
         SSystem::SArray<Patch*> patches;
         // Placed beforehand to show that this call appends, unlike the conversions above, which
         // replace what their target held.
         patches.Add(f.P('E'));
         S3DMeshEditor::ListSelectedPatches(patches, s);
         EXPECT_EQ(patches[0], f.P('E'));
         std::vector<std::string> names;
         for (unsigned i = 1; i < patches.GetLength(); ++i) {
           // Entry 0 is the one placed beforehand and takes no part in the order, so the
           // comparison starts with the second appended patch. The addresses are compared as
           // integers because < on pointers to unrelated objects has no specified result.
           EXPECT_TRUE(i == 1 || uintptr_t(patches[i - 1]) < uintptr_t(patches[i]));
           names.push_back(f.Name(patches[i]));
         }
         return Joined(names);
       },
       "- A B"},
      {"to indices and back on the same editor gives the same selection", {"A0:0.5", "C4", "E2:0.25", "B3:0.75"},
       [](Fixture& f, Selection& s) {
         // Works on a copy because the conversion overwrites its argument and the original is
         // needed for the comparison.
         Selection stored(s);
         f.editor.SelectionToIndices(stored);
         ExpectSet(stored);
         std::vector<std::string> indices;
         for (const auto& p : stored) {
           // Between the two conversions the patch field holds a position, not an address, and
           // must not be dereferenced. E2 is stored as patch 4, vertex 2.
           indices.push_back(std::to_string(uintptr_t(p.patch)) + "/" + std::to_string(p.vertex));
         }
         f.editor.SelectionFromIndices(stored);
         EXPECT_EQ(stored.GetLength(), s.GetLength());
         // Bounded by both lengths, since a failed EXPECT_EQ above does not stop the case.
         for (unsigned i = 0; i < s.GetLength() && i < stored.GetLength(); ++i) {
           EXPECT_EQ(stored[i].patch, s[i].patch);
           EXPECT_EQ(stored[i].vertex, s[i].vertex);
           EXPECT_EQ(stored[i].weight, s[i].weight);
         }
         return Joined(indices);
       },
       "0/0 1/3 2/4 4/2"},
      {"a stranger is stored as 0xFFFFFFFF and restored as none", {"?1:0.5", "D1"},
       [](Fixture& f, Selection& s) {
         f.editor.SelectionToIndices(s);
         std::vector<std::string> indices;
         for (const auto& p : s) {
           indices.push_back(std::to_string(uintptr_t(p.patch)) + "/" + std::to_string(p.vertex));
         }
         f.editor.SelectionFromIndices(s);
         // The restored stranger reads "-1:0.5": no patch, vertex 1, weight 0.5. Vertex and weight
         // survive although the patch is lost.
         return Joined(indices) + " | " + Points(f, s);
       },
       "3/1 4294967295/1 | -1:0.5 D1:1"},
      {"stored on one editor, restored on its copy", {"B2:0.5", "E0"},
       [](Fixture& f, Selection& s) {
         S3DMeshEditor copy;
         copy.Copy(f.editor);
         f.editor.SelectionToIndices(s);
         copy.SelectionFromIndices(s);
         std::vector<std::string> tokens;
         for (const auto& p : s) {
           // The restored pointers belong to the copy, so its own FindPatch has to name them; the
           // fixture's editor would not know them.
           tokens.push_back(std::to_string(copy.FindPatch(p.patch)) + "/" + std::to_string(p.vertex) + ":" +
                            Weight(p.weight));
         }
         return Joined(tokens);
       },
       "1/2:0.5 4/0:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases move points and change flags, so each one gets a fresh fixture, and its selection is
    // built from that fixture's patches.
    Fixture f;
    Selection selection = Select(f, c.selection);
    EXPECT_EQ(c.run(f, selection), c.expected);
  }
}

// The derived sets of a large patch agree with a direct count: every
// quad, every inner edge and every line once.
TEST(MeshEditorSelectionTest, WholePatchDerivesEveryFaceEdgeAndLine) {
  Fixture f;
  Patch* big = f.Grid(40, 30, 0);
  SSystem::SArray<Patch*> patches;
  patches.Add(big);
  Selection selection;
  S3DMeshEditor::PatchesToSelection(selection, patches);
  SSystem::SArraySet<S3DMeshEditor::PatchFace> faces, hidden;
  SSystem::SArraySet<S3DMeshEditor::PatchEdge> edges;
  SSystem::SArraySet<S3DMeshEditor::PatchLine> lines;
  f.editor.DeriveSelection(faces, hidden, edges, lines, selection);
  // With 40 columns and 30 lines, both open, there are 39 × 29 = 1131 quads, 1170 edges along the
  // lines plus 1160 along the columns, and 70 lines and columns together.
  EXPECT_EQ(faces.GetLength(), 39u * 29);
  EXPECT_EQ(hidden.GetLength(), 0u);
  EXPECT_EQ(edges.GetLength(), 39u * 30 + 40u * 29);
  EXPECT_EQ(lines.GetLength(), 30u + 40);
  // One vertex less: its line, its column, its faces and edges go.
  selection.RemoveBetween(unsigned(selection.Find({big, 41, 0})), 1);
  f.editor.DeriveSelection(faces, hidden, edges, lines, selection);
  EXPECT_EQ(faces.GetLength(), 39u * 29 - 4);
  EXPECT_EQ(edges.GetLength(), 39u * 30 + 40u * 29 - 4);
  EXPECT_EQ(lines.GetLength(), 30u + 40 - 2);
}

}  // namespace
}  // namespace mesh_selection_test
