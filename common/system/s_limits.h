// Caps on what input from outside may make the engine hold or do.
//
// Every reader of files, datagrams and replies checks sizes it is told against
// what the input can really hold and against these caps before it allocates,
// and bounds its recursion by them, so that hostile input ends in a reported
// error instead of exhausted memory or stack. Keep all such caps here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SSystem {

// XML text: the largest document read into memory (the profile file allows
// the same length), the deepest nesting of elements the recursive reader
// follows, how many units the document's own entities may add in one read,
// how many entities it may define, and how many errors and warnings one read
// reports.
inline constexpr uint32_t kMaxXMLDocumentBytes = 0x10000000;
inline constexpr unsigned kMaxXMLNestingDepth = 1000;
inline constexpr uint64_t kMaxXMLEntityExpansionUnits = 1u << 24;
inline constexpr unsigned kMaxXMLEntityDefinitions = 4096;
inline constexpr unsigned kMaxXMLReportedErrors = 100;
inline constexpr unsigned kMaxXMLReportedWarnings = 100;
// A flag word's text in an attribute (a material's "flags"): every name of
// the longest table joined by blanks takes under a thousand units.
inline constexpr unsigned kMaxXMLFlagTextUnits = 4096;

// Parser error reports kept by a logger: how much of the line around the
// fault each report keeps (a line of a hostile text may be megabytes long),
// and how many errors and how many warnings it keeps (later ones are only
// counted).
inline constexpr unsigned kMaxParserReportLineUnits = 256;
inline constexpr unsigned kMaxParserReportsKept = 1000;

// Fragment files: the longest fragment an index may declare. A fragment is
// decoded whole into memory, and a coded one can expand a few bytes of its
// data file into long runs, so the index's word alone must not decide.
inline constexpr uint64_t kMaxFragmentBytes = 0x10000000;

// Archives: the largest table (the "DirEntry" chunk of one directory) read
// into memory, and the default cap on an encoded entry decoded whole into
// memory (a few bytes of code can stand for long runs, so the entry's
// stated size alone must not decide; archives can set another cap).
inline constexpr uint64_t kMaxArchiveTableBytes = uint64_t{64} << 20;
inline constexpr uint64_t kMaxArchiveDecodedBytes = uint64_t{1} << 30;

// Sockets: the longest line (line feed included) that the line readers hand
// out before they end the connection, and the most an asynchronous socket
// queues for a peer that does not read before it ends the connection.
inline constexpr unsigned kMaxSocketLineBytes = 0x100000;
inline constexpr unsigned kMaxSocketSendQueueBytes = 0x400000;

// The streaming server: the longest command line (line feed included) before
// login, where a longer one is a wrong answer, and after it, where a longer
// one ends the connection; connections still waiting to log in, in all and
// from one address; addresses with failed logins that it remembers; the raw
// bytes of an intra-block request, beyond which it ends the connection.
inline constexpr unsigned kMaxLoginLineBytes = 256;
inline constexpr unsigned kMaxCommandLineBytes = 64 * 1024;
inline constexpr unsigned kMaxWaitingLogins = 16;
inline constexpr unsigned kMaxWaitingLoginsPerAddress = 4;
inline constexpr unsigned kMaxLoginFailureAddresses = 4096;
inline constexpr int32_t kMaxIntraRequestBytes = 16 << 20;

// HTTP replies: the status line and header lines of one reply, in bytes and
// in lines.
inline constexpr uint32_t kMaxHTTPReplyHeaderBytes = 256 * 1024;
inline constexpr unsigned kMaxHTTPReplyHeaderLines = 1000;

// The account service: the largest reply body the server program reads (its
// replies are one short element).
inline constexpr uint32_t kMaxAccountReplyBytes = 64 * 1024;

// The registry store: the largest file it reads, and the deepest nesting of
// keys it keeps (the root element is the first level).
inline constexpr uint32_t kMaxRegistryFileBytes = 16u << 20;
inline constexpr unsigned kMaxRegistryKeyDepth = 64;

// Coded sound: the most samples per channel one block may hold. A block is
// decoded whole, so its header's count decides the work buffers; 2^20 is
// over 20 s at 48 kHz, far beyond any packet or container record.
inline constexpr uint32_t kMaxSoundBlockSamples = 1u << 20;
// The largest coded block of a WVZ file's "SoundStm" record read: a block of
// kMaxSoundBlockSamples stereo 16-bit frames codes to well below it.
inline constexpr uint32_t kMaxSoundRecordBytes = 16u << 20;

// Wave files: the largest "fmt " chunk read (a format's extra bytes are a few
// dozen), and the largest coded block (block alignment) a compressed format
// may declare; each coded block decodes to kMaxSoundBlockSamples at most.
inline constexpr uint32_t kMaxWaveFormatBytes = 64 * 1024;
inline constexpr uint32_t kMaxWaveBlockBytes = 1u << 20;

// Image buffers: the longest side a buffer is created with, and the largest
// block of pixels (line pitch times lines, below 2^31 bytes). Scripts and
// decoders pass sizes from outside; creation beyond these returns null.
inline constexpr int32_t kMaxImageSide = 32768;
inline constexpr int64_t kMaxImageBlockBytes = 0x7FFFFFFF;
// Canvas text: the largest font size (pixels a cell) a document may ask
// for; one glyph of it is 16 MiB of 32-bit pixels.
inline constexpr int32_t kMaxCanvasFontSize = 2048;
// Image objects: the most frames (or layers of a cube, 3D or array buffer)
// one image is created with.
inline constexpr uint32_t kMaxImageFrames = 65536;
// Font lists handed to scripts: the most face names (the system's families,
// the remap table and the stock together); later names are left out.
inline constexpr uint32_t kMaxFontListNames = 65536;
// Object stream records: the longest class name, in UTF-16 units (the
// longest name a class registers has well under 100).
inline constexpr uint32_t kMaxObjectClassNameUnits = 1024;
// Saved script window objects: the longest window name and stereo method
// name, in UTF-16 units.
inline constexpr uint32_t kMaxScriptWindowTextUnits = 4096;
// Script menu tables: the most rows one table (or sub-table) converts, the
// deepest nesting of sub-tables, and the most filter entries a file
// browser's list is read for.
inline constexpr uint32_t kMaxScriptMenuRows = 4096;
inline constexpr unsigned kMaxScriptMenuDepth = 16;
inline constexpr uint32_t kMaxScriptBrowserFilters = 256;
// OXQ image files: the most entries of a frame sequence an image takes (one
// entry per step of the sequence's common duration, so a few entries of long
// durations could otherwise ask for hundreds of millions).
inline constexpr uint32_t kMaxImageSequenceEntries = 65536;

// Coded OXQ images: the widest and tallest image a decoder or encoder takes,
// and the most pixels of one image. The lapped family keeps a plane of four
// bytes per pixel of the whole image, so the count bounds the largest work
// buffer (512 MiB); every size derived from a record is checked against
// these before anything is allocated.
inline constexpr uint32_t kMaxOXQImageSide = 65535;
inline constexpr uint64_t kMaxOXQImagePixels = uint64_t{1} << 27;
// The largest lossless block edge (2^8): larger blocks only make the work
// buffers grow (the encoders write 2^3).
inline constexpr uint32_t kMaxOXQBlockDegree = 8;

// Media containers: the longest text chunk ("cpyright", "descript") and
// sequence table read into memory, and the longest data record (a coded
// frame, palette or sound block) a reader holds. Each is also cut by what
// is left of the file, so a declared length never outgrows the input.
inline constexpr uint64_t kMaxMediaTextBytes = uint64_t{16} << 20;
inline constexpr uint64_t kMaxMediaSequenceBytes = uint64_t{8} * (1u << 20);
inline constexpr uint64_t kMaxMediaRecordBytes = uint64_t{256} << 20;

// Extended image files (PNG, JPEG, GIF): the most bytes of one file read
// into memory to be decoded, and what one decode may allocate beyond the
// pixels it declares (coded data that inflates past its picture is refused).
inline constexpr uint64_t kMaxExtendedImageFileBytes = uint64_t{1} << 30;
inline constexpr uint64_t kMaxExtendedImageWorkBytes = uint64_t{64} << 20;

// Multi-frame images decoded from a file (animated GIF, AVI frames): the
// pixels of all frames together, beyond which later frames are left out (a
// few bytes per frame can ask for a whole picture each).
inline constexpr uint64_t kMaxMultiFrameImageBytes = uint64_t{1} << 30;

// AVI files: the longest stream format ("strf": a bitmap or wave format
// with its codec's extra bytes and palette) read into memory.
inline constexpr uint32_t kMaxAVIStreamFormatBytes = 1u << 20;

// Media files read by libav: the largest single block libav may allocate.
// It takes sizes from the files it reads without weighing them against
// what the file holds (a 2 KiB wave file can ask for 2 GiB of tag text);
// the largest picture plane it decodes stays far below.
inline constexpr uint64_t kMaxLibavAllocationBytes = uint64_t{256} << 20;

// Script machines: the longest memory block a script, a saved machine or a
// module file may make (offsets into a block are checked as signed 32-bit
// values, so nothing longer could be addressed whole), and the most slots
// one object heap holds (a slot is the low 24 bits of a handle).
inline constexpr uint32_t kMaxScriptBufferBytes = 0x7FFFFFF0;
inline constexpr uint32_t kMaxScriptHeapSlots = 1u << 24;

// Primitive lists from scripts and model files: the most vertices one list
// holds, its indices (three a triangle), and the extension words a vertex
// carries. Counts past them are refused before anything is allocated.
inline constexpr uint32_t kMaxPrimitiveVertices = 1u << 24;
inline constexpr uint32_t kMaxPrimitiveIndices = 3u << 24;
inline constexpr uint32_t kMaxExtendWordsPerVertex = 64;
// Bone weight maps (or joint slots) and morph targets of one list, and the
// most per-vertex values (maps or targets times vertices) they may take.
inline constexpr uint32_t kMaxDeformMapsPerList = 256;
inline constexpr uint64_t kMaxDeformValuesPerList = uint64_t{1} << 26;
// Arena pages of the render buffers and the software renderer, whose size
// scripts choose (a unit size, or a list count times a record's size): a
// request larger than half a page gets a block of its own anyway, so a
// larger page would only make every page an allocation that may fail.
inline constexpr uint32_t kMaxRenderArenaPageBytes = 1u << 30;

// Models: the most vertices of a model's shared vertex array (a bone's
// weight range from a model file must end inside it), and how deep lookups
// follow the parents and links of texture, material and pose libraries
// (deeper chains answer "not found").
inline constexpr uint32_t kMaxModelVertices = 1u << 26;
inline constexpr unsigned kMaxLibraryChainDepth = 64;
// Model and pose chunk files: the longest string table one record may hold
// (UTF-16 units), the most entries one pose map may take, and the most keys
// one pose track may hold (a longer one is skipped as malformed).
inline constexpr uint32_t kMaxModelStringUnits = 1u << 20;
inline constexpr uint32_t kMaxPoseJoints = 1u << 16;
inline constexpr uint32_t kMaxPoseTrackKeys = 1u << 22;
// Pose animator records: the longest chain of next animators one record
// may carry (a longer one is read that far and reported as a failure).
inline constexpr uint32_t kMaxPoseAnimatorChain = 256;

// GLB and VRM import: the largest file read into memory, the deepest JSON
// nesting handed to the parser, the deepest node chain walked into bones,
// the most frames one imported animation is sampled into, and the most
// floats (16 a joint matrix, one a morph weight) all its frames may take.
inline constexpr uint64_t kMaxGLBFileBytes = uint64_t{1} << 30;
inline constexpr unsigned kMaxGLTFJSONDepth = 128;
inline constexpr unsigned kMaxGLTFNodeDepth = 256;
inline constexpr uint64_t kMaxSampledPoseFrames = uint64_t{1} << 20;
inline constexpr uint64_t kMaxSampledPoseFloats = uint64_t{1} << 26;

// Shader descriptor documents: the most elements one declared uniform may
// have (no GL implementation offers more uniform components to a stage).
inline constexpr int32_t kMaxShaderUniformElements = 4096;
// ... and the most bytes of GLSL one stage element may hold (larger ones
// are refused: no program of the engine comes near it).
inline constexpr uint32_t kMaxShaderSourcePieceBytes = 1u << 20;

// Palimor scripts: how deep the walks over a value graph go (text forms,
// dumps, deep copies, comparisons; deeper objects are written "..." or
// shared), the most elements one script array may hold, and the longest
// text a script value may be made or read with (in UTF-16 units; 512 MiB).
inline constexpr unsigned kMaxScriptValueNestingDepth = 256;
inline constexpr uint32_t kMaxScriptArrayLength = 1u << 24;
inline constexpr uint32_t kMaxScriptStringUnits = 1u << 28;
// Saved script values (value records and value elements): how deep records
// and elements may nest inside one another; a deeper one reads as null.
inline constexpr unsigned kMaxScriptValueRecordDepth = 256;
// Array and typed-map classes (T[], HashMap<T>) that saved values may make
// over one machine's life: a record naming one not made yet makes it while
// fewer were, and is refused after, so reading documents never grows the
// class registry past this many.
inline constexpr uint32_t kMaxScriptRecordMadeClasses = 1024;
// Palimor source text: how deep bracket groups may open inside one another
// (also the depth of one expression's evaluation), and how deep imported
// files may import others.
inline constexpr unsigned kMaxScriptNestingDepth = 256;
inline constexpr unsigned kMaxScriptImportDepth = 32;
// Palimor calls: script call frames one context may stack, the native stack
// a call needs left before it goes deeper, and the stack of every thread that
// runs scripts (room for the call cap with the evaluator's nesting).
inline constexpr int32_t kMaxScriptCallDepth = 1000;
inline constexpr size_t kMinScriptStackBytes = 256 * 1024;
inline constexpr size_t kScriptThreadStackBytes = 16u << 20;
// Palimor script threads one machine runs at once: a "start" past it raises
// and starts nothing (each thread reserves a script stack).
inline constexpr int32_t kMaxScriptThreads = 64;
// Message scripts: the positions one script thread may stack (calls and
// the blocks of `if` and `while` it stands in; past it the thread halts),
// and the commands one thread runs in one turn before it yields to the
// others even without a wait.
inline constexpr unsigned kMaxMessageScriptCallDepth = 256;
inline constexpr unsigned kMaxMessageScriptCommandsPerTurn = 10000;

// Stored sprite trees (object stream records of sprites and their
// companions): the most vertex records of one sprite, UTF-16 units of one
// stored text (an ID, a file or face name, a rule text), children of one
// sprite, records in one companion list (filters, timers, actions), and the
// deepest nesting of child records read (each level is a recursive read).
inline constexpr uint32_t kMaxSpriteVertices = 1u << 20;
inline constexpr uint32_t kMaxStreamTextUnits = 1u << 20;
inline constexpr uint32_t kMaxSpriteChildren = 65536;
inline constexpr uint32_t kMaxSpriteCompanions = 65536;
// Bytes of replaced text that an edit's undo list (and, apart, its redo
// list) keeps; the oldest entries go first, so pasting large texts again and
// again cannot grow memory without bound.
inline constexpr size_t kMaxEditUndoBytes = size_t{16} << 20;
// Stored sprite buffers: the most bytes all the images that the buffers of
// one stored sprite tree re-create may take together (each buffer's main,
// left-view and depth images and the work images of separate targets, as
// the image layer would make them), checked before each buffer makes any;
// a buffer asking for more than is left fails its sprite's record. Every
// image of an 8K screen (7680 x 4320, 32 bits) fits with room to spare.
inline constexpr uint64_t kMaxStoredSpriteBufferBytes = uint64_t{1} << 30;
// The same for a stored edit sprite, whose buffer is its view: an edit shows
// at most a screen of text and makes no other image of its buffer, so no
// real edit comes near (an 8K view of 32-bit pixels fits).
inline constexpr uint64_t kMaxStoredEditBufferBytes = uint64_t{1} << 27;
// The largest clipboard text taken from another program of the desktop.
inline constexpr size_t kMaxClipboardTextBytes = size_t{64} << 20;
// Grids of the mesh-warp filter and the mesh highlights: cells along either
// side, points of one grid ((columns + 1) x (rows + 1)), and the effectors
// (waves) of one filter or highlight.
inline constexpr uint32_t kMaxSpriteMeshCells = 4096;
inline constexpr uint32_t kMaxSpriteMeshPoints = 1u << 20;
inline constexpr uint32_t kMaxSpriteMeshEffectors = 4096;
// The most control points of one stored action curve.
inline constexpr uint32_t kMaxSpriteCurvePoints = 1u << 20;
inline constexpr unsigned kMaxSpriteNestingDepth = 256;
// Assignments kept from one virtual-input filter document (an outside file);
// entries past it are skipped.
inline constexpr uint32_t kMaxInputMapEntries = 65536;
// Basic forms nest forms by id: the deepest chain of sub-forms one form may
// build (the top form is level 1).
inline constexpr unsigned kMaxFormNestingDepth = 32;
// The largest off-screen image (in pixels) a form document may ask for: the
// buffers of sub-forms, message sprites and rich-text views, and the letter
// images of unbuffered message sprites.
inline constexpr int64_t kMaxFormBufferPixels = int64_t{1} << 24;

// Message markup from scripts and documents: the deepest nesting of elements
// laid out (each level is a recursive call), the UTF-16 units of text laid
// out between two clears of a message, and the items (letters, pictures,
// links) one message holds. Past a cap the layout stops as it does for text
// that does not fit its box.
inline constexpr unsigned kMaxMarkupDepth = 64;
inline constexpr uint32_t kMaxMarkupUnits = 1u << 20;
inline constexpr uint32_t kMaxMarkupItems = 1u << 18;

// Generated and collision geometry: the most levels a geodesic sphere is
// subdivided (20·4^k triangles; level 8 is 1.3 million), and how deep the
// collision tests descend through colliders nested into one another.
inline constexpr unsigned kMaxGeodesicSubdivisions = 8;
inline constexpr unsigned kMaxColliderNesting = 16;

// Stored scenes (object records of scene items, spaces and animations, and
// the graphs they build): the longest identifier text of a cross reference
// in UTF-16 units (as long as an object class name), the most control
// points of one animation curve, segment durations of one animation,
// entries of one space's lists (child spaces, items, animations, shader
// parameters), and the deepest nesting of spaces (each level is a recursive
// traversal; a space added deeper is refused).
inline constexpr uint32_t kMaxSceneIdentifierUnits = 1024;
inline constexpr uint32_t kMaxSceneCurvePoints = 1u << 20;
inline constexpr uint32_t kMaxSceneSegments = 1u << 20;
inline constexpr uint32_t kMaxSceneSpaceEntries = 1u << 20;
inline constexpr unsigned kMaxSceneSpaceDepth = 256;
// Stored billboard items: the most entries of each of a batch's arrays
// (positions, frames, colours, scales, turns, stretches).
inline constexpr uint32_t kMaxSceneBillboards = 1u << 20;
// Quads of one billboard item in one frame (its own, the emitters' and the
// characters of a text billboard); quads past it are dropped.
inline constexpr uint32_t kMaxBillboardQuads = 1u << 20;
// The characters a text billboard's character-set expression expands to
// (ranges may repeat); the rest of the expression is ignored.
inline constexpr uint32_t kMaxCharsetUnits = 65536;
// Stored lights: the most shadow-map cascades of one light (each is one
// depth-image layer rendered every frame) and the widest side of its map.
inline constexpr int32_t kMaxSceneShadowCascades = 8;
inline constexpr int32_t kMaxSceneShadowMapSide = 16384;

// Scene documents' keyframe tracks and parameter rows: the most keyframes one
// sequencer holds (further insertions are refused), the most per-frame values
// one sequencer tables (a document's "duration" beyond it is ignored, and a
// keyframe span beyond it is evaluated frame by frame instead of tabled), and
// the most descriptor rows a controller builds (scripts and shaders grow them
// from their members and uniforms).
inline constexpr uint32_t kMaxSequencerKeyFrames = 1u << 20;
inline constexpr uint32_t kMaxSequencerBakedFrames = 1u << 20;
inline constexpr uint32_t kMaxDynamicParameterRows = 4096;
// Compositions baked into models: the most frames sampled into each joint's
// matrix track and each visibility track (as many as a sequencer tables),
// the most bones one export makes, and the most frames all its tracks take
// together (a 64-byte matrix a joint frame). A composition past them is
// refused before anything is made.
inline constexpr uint64_t kMaxExportFrames = kMaxSequencerBakedFrames;
inline constexpr uint64_t kMaxExportBones = 4096;
inline constexpr uint64_t kMaxExportSampledFrames = uint64_t{1} << 22;
// Paths of the scene's moving and generated items (Base64 text or a binary
// block of 60-byte records): the most records one path holds; a block that
// states more is refused like a short one. The units one path-mesh build
// places, the segments it samples (64 frames each, so the chain stays below
// 48 MiB; a longer path is bent over its first segments), and the bolts one
// lightning generator keeps alive and their points together. What a path
// mesh or lightning build writes is bounded by kMaxGeneratedVertices (and
// kMaxGeneratedIndices) below.
inline constexpr uint32_t kMaxPathRecords = 65536;
inline constexpr uint32_t kMaxPathMeshUnits = 1u << 20;
inline constexpr uint32_t kMaxPathMeshSegments = 8192;
inline constexpr uint32_t kMaxThunderBolts = 4096;
inline constexpr uint32_t kMaxThunderPoints = 1u << 20;
// Scene documents' compositions: the most named items one composition holds
// and the most items one "children" element creates (the ones past it are
// refused with a message to the document). How deep spaces nest is
// kMaxSceneSpaceDepth.
inline constexpr uint32_t kMaxCompositionNamedItems = 1u << 20;
inline constexpr uint32_t kMaxComposerChildElements = 1u << 20;
// Scene documents: how deep imports nest (an import further down is refused
// with a message, the importing document still loads), the most assets,
// styles and compositions one document keeps (the ones past a cap are
// refused with a message), and the most member rows one scene-script
// instance builds and entries one of its enumerations holds.
inline constexpr unsigned kMaxSceneImportDepth = 32;
inline constexpr uint32_t kMaxSceneDocumentAssets = 65536;
inline constexpr uint32_t kMaxSceneDocumentStyles = 65536;
inline constexpr uint32_t kMaxSceneDocumentCompositions = 65536;
inline constexpr uint32_t kMaxScriptInstanceMembers = 4096;
inline constexpr uint32_t kMaxScriptInstanceEnumEntries = 4096;
// Composer instancing: the most own instances one item or controller holds
// (an instance data text or record with more is refused whole) and the most
// instances collected into one item per frame (pushes past it are cut).
// 2^18 instances of 72 bytes keep every array of one holder below 20 MiB.
inline constexpr uint32_t kMaxComposerInstances = 1u << 18;
// The most live particles of one particle emitter: emission stops there (a
// document's rate, a shooter's count or an emitting item cannot grow the
// pool further). With trails a draw hands up to 33 points per particle, so
// the draw arrays of a full pool stay below 250 MiB.
inline constexpr uint32_t kMaxParticlesPerEmitter = 1u << 17;
// Sub-composition items: the most instances one item keeps at once (main,
// dynamic, placed and pooled together; a particle emitter may hand it
// thousands of entries a frame, each a whole composition), and the deepest
// chain of enclosing sub-composition instances a new instance may have (two
// nested items a level would otherwise build a million instances at load).
inline constexpr uint32_t kMaxSubCompositionInstances = 1024;
inline constexpr uint32_t kMaxSubCompositionDepth = 16;
// Sound items: the most sound instances one item keeps playing at once,
// whatever its own "max_instance" says (a negative or zero one sets none);
// past it the oldest is released.
inline constexpr uint32_t kMaxSoundItemInstances = 256;
// Bullet pools: the live bullets of one pool (a spawn into a full pool
// makes nothing) and the trail points a document may size every bullet
// record with (24 bytes each). A full pool of the longest trails stays
// near 7 MiB, and registering it for being hit builds a collision tree
// over 4096 entries at most, which the collision step pairs in well under
// a frame.
inline constexpr uint32_t kMaxBulletsPerPool = 1u << 12;
inline constexpr uint32_t kMaxBulletTrailPoints = 64;
// Beam renderers: the lightning strands one renderer grows per bullet, the
// divisions around a tube and across one of its caps, and the colour levels
// across a band (four descriptor rows each). A document value past a cap
// keeps the value before it. One draw writes at most kMaxGeneratedVertices.
inline constexpr uint32_t kMaxBeamStrands = 64;
inline constexpr uint32_t kMaxBeamTubeDivisions = 256;
inline constexpr uint32_t kMaxBeamColorLevels = 64;
// Timeline controllers: the most UTF-16 units of command text one controller
// keeps pending (lines that wait behind a pause and the texts appended to
// them); a new text that would pass it is refused whole.
inline constexpr uint32_t kMaxTimelineCommandUnits = 1u << 20;

// Mesh sets (the stored meshes of mesh buffer slots, edited meshes and
// modifier operands): the most meshes one set reads (later table entries
// are skipped), and the most vertices, indices and blob bytes one mesh
// reads (a mesh past the vertex or index cap is dropped, a blob that would
// take its mesh past the byte cap is skipped). 2^22 vertices of 48 bytes
// keep one mesh's vertex arrays below 200 MiB.
inline constexpr uint32_t kMaxMeshSetMeshes = 65536;
inline constexpr uint32_t kMaxMeshSetVertices = 1u << 22;
inline constexpr uint32_t kMaxMeshSetIndices = 1u << 24;
inline constexpr uint32_t kMaxMeshSetBlobBytes = 64u << 20;

// Edited meshes: the most patches one editor holds, vertices one patch holds
// (grid plus extra vertices, the sum taken in 64 bits), weight maps, seam
// sets and entries of one set, and degenerate groups and members of one
// patch. Edits that would pass a cap are refused,
// so no caller, and no document read through them, sizes an allocation
// past them.
inline constexpr uint32_t kMaxMeshEditorPatches = 65536;
inline constexpr uint32_t kMaxMeshPatchVertices = kMaxMeshSetVertices;
inline constexpr uint32_t kMaxMeshEditorWeightMaps = 256;
// Vertices of all patches of a subdivided copy of an edited mesh (a mesh
// split 8 × 8 holds 64 times the vertices of its source).
inline constexpr uint64_t kMaxSubdividedMeshVertices = kMaxMeshSetVertices;
// Patches the generators attached to one "mesh_editor" item add in one
// refresh (one per slot a generator fills); the rest are left out.
inline constexpr uint32_t kMaxMeshEditorGeneratedPatches = 1024;
// What "bake_instance_to_mesh" adds to an edited mesh: the copies (the
// instances after the first times the patches) must leave the mesh within
// kMaxMeshEditorPatches, and their vertices within this; a bake past
// either is refused whole, so no instance is lost to a half-done bake.
inline constexpr uint64_t kMaxBakedInstancePatches = kMaxMeshEditorPatches;
inline constexpr uint64_t kMaxBakedInstanceVertices = kMaxMeshSetVertices;
// Copies one "mesh_array" modifier makes (a larger count is held to it),
// and vertices one modifier adds to the mesh of a refresh: a copy that
// would pass it is left out, with the copies after it.
inline constexpr int32_t kMaxMeshArrayCount = 1024;
inline constexpr uint64_t kMaxMeshModifierAddedVertices = kMaxMeshSetVertices;
inline constexpr uint32_t kMaxMeshEditorSeamSets = 1u << 20;
inline constexpr uint32_t kMaxMeshSeamSetEntries = 65536;
// Hard-edge pairs of one patch.
inline constexpr uint32_t kMaxMeshPatchEdgePairs = kMaxMeshSetVertices * 2;
inline constexpr uint32_t kMaxMeshPatchDegenerateGroups = kMaxMeshSetVertices;
inline constexpr uint32_t kMaxMeshPatchDegenerateMembers = kMaxMeshSetVertices;
// Weight floats of one patch (maps × vertices): 256 MiB.
inline constexpr uint64_t kMaxMeshPatchWeightFloats = 1u << 26;

// Mesh generators: the most divisions one generator direction takes (a
// larger value counts as the cap), the most rings a cascaded plane adds
// around its grid (each doubles the half size), the most rings a polyhedron
// face is swollen in, and the most vertices and indices one generator build
// makes (a larger build adds nothing; one that lays copies stops at the
// copy that would pass them). 2^22 vertices of 48 bytes and six indices a
// vertex keep one build's arrays below 300 MiB.
inline constexpr int32_t kMaxMeshGeneratorDivisions = 4096;
inline constexpr int32_t kMaxCascadePlaneRings = 32;
inline constexpr int32_t kMaxPolyhedronSwellDivisions = 256;
inline constexpr uint32_t kMaxGeneratedVertices = 1u << 22;
inline constexpr uint32_t kMaxGeneratedIndices = 6u * kMaxGeneratedVertices;
// Procedural trees: the most ring divisions of a trunk or branch and the
// most leaves one cluster lays ("trunk_div_count", "tip_leaf_count" and
// "top_leaf_count" count as these when larger), and the most leaves one
// build lays, each a primitive list of its own (rings are bounded by the
// tree's own counter, 99,999 a build). What one build writes is also
// bounded by kMaxGeneratedVertices; the build stops at the ring or leaf
// that would pass either.
inline constexpr int32_t kMaxTreeRingDivisions = 4096;
inline constexpr int32_t kMaxTreeClusterLeaves = 4096;
inline constexpr uint32_t kMaxTreeLeaves = 1u << 17;

// Palimor memory: the most bytes one Palimor array buffer may hold (a larger
// length, or a typed pointer or structure array whose count × element size
// comes to more, is refused before anything is allocated).
inline constexpr uint32_t kMaxPalimorBufferBytes = 256u << 20;
// Script number lists read from text: the most entries one call of the
// list readers reads (their temporary array is made before any number is
// read, from a count the script gives).
inline constexpr uint32_t kMaxPalimorParsedListEntries = 1u << 20;
// Script stream string records ("readUTF"): the most UTF-8 bytes one record
// may state; a stated count beyond it, or beyond what a file of known
// length still holds, fails before anything is allocated.
inline constexpr uint32_t kMaxPalimorStreamRecordBytes = 64u << 20;
// Script dialogs: the most elements one dialog takes, the longest id or
// text of one element (UTF-16 units), and the most filter texts a file
// chooser takes; a longer list is refused with the method's argument error.
inline constexpr uint32_t kMaxPalimorDialogItems = 1024;
inline constexpr uint32_t kMaxPalimorDialogTextLength = 65536;
inline constexpr uint32_t kMaxPalimorDialogFilterEntries = 256;

// Message scripts: the most screens the graphics processor keeps, the most
// sound channels the sound processor keeps (numbers from scripts and saved
// states at or past these are refused with a trace instead of growing the
// arrays), and the most entries one play list keeps (later ones are dropped
// with a trace).
inline constexpr int32_t kMaxMessageScriptScreens = 1024;
inline constexpr int32_t kMaxMessageScriptSoundChannels = 1024;
inline constexpr uint32_t kMaxPlayListEntries = 4096;

// Resource procedures: the deepest chain of procedures that list the images
// of procedures they read (deeper, as in a cycle of references made by a
// script, lists nothing more).
inline constexpr unsigned kMaxResourceProcedureDepth = 64;

}  // namespace SSystem
