// The closed list of the system's errors, one X(name) a line. errorName() prints the name as
// written here. Each area keeps its own block below so that areas add names without touching
// each other's lines.

// --- core
#define OBR_ERRORS_CORE(X) \
    X(OutOfMemory) \
    X(Truncated) \
    X(OutOfBounds) \
    X(InvalidArgument) \
    X(NotBuiltYet)

// --- files and paths
#define OBR_ERRORS_FILES(X) \
    X(FileNotFound) \
    X(AccessDenied) \
    X(IsDir) \
    X(NotDir) \
    X(NotAFile) \
    X(StreamTooLong) \
    X(NameTooLong) \
    X(BadPathName) \
    X(ReadFailed) \
    X(WriteFailed) \
    X(RenameFailed)

// --- start-up, options, settings
#define OBR_ERRORS_STARTUP(X) \
    X(InvalidIniSection) \
    X(InvalidIniKey) \
    X(InvalidIniValue) \
    X(BadValue) \
    X(MissingMission) \
    X(NoSoundBank) \
    X(InstallFailed)

// --- game formats
#define OBR_ERRORS_FORMATS(X) \
    X(NotAHog) \
    X(SizeMismatch) \
    X(CorruptDirectory) \
    X(BadMemberName) \
    X(UnexpectedEnd) \
    X(BadSignature) \
    X(BadReference) \
    X(FileMissing) \
    X(NotPe) \
    X(UnsupportedFormat) \
    X(NotAFont) \
    X(BadGlyph) \
    X(UnsupportedImage) \
    X(NotColorMapped) \
    X(UnsupportedColorMap) \
    X(PictureTooLarge) \
    X(NotASprite) \
    X(NotAModel) \
    X(TooManyRecords) \
    X(Compressed) \
    X(Undecodable) \
    X(Unstructured) \
    X(Unrepresentable) \
    X(TooLarge) \
    X(NotInPlace) \
    X(Unloadable) \
    X(NotAPng) \
    X(Corrupt) \
    X(BadChunk) \
    X(RenumberOverflow) \
    X(EmptyArchive)

// --- mods
#define OBR_ERRORS_MODS(X)

// --- Luau layer
#define OBR_ERRORS_LUAU(X)

// --- platform, GPU, shaders
#define OBR_ERRORS_PLATFORM(X) \
    X(Sdl) \
    X(NotADds) \
    X(NotAKtx2) \
    X(ImageMissing)

// --- qvtool
#define OBR_ERRORS_TOOL(X) \
    X(Usage) \
    X(Reported) \
    X(BrokenPipe) \
    X(Unsupported) \
    X(UnsafeName) \
    X(NotATim) \
    X(ShortPalette) \
    X(UnsupportedDepth) \
    X(NotADiscImage) \
    X(NoDataTrack) \
    X(EndOfImage) \
    X(BadSync) \
    X(NoLogicalBlock) \
    X(NotMode2) \
    X(CookedImage) \
    X(NotIso9660) \
    X(UnsupportedBlockSize) \
    X(MultiExtentUnsupported) \
    X(DanglingSurrogateHalf) \
    X(ExpectedSecondSurrogateHalf) \
    X(UnexpectedSecondSurrogateHalf) \
    X(NotAMission) \
    X(NotABank) \
    X(NotASavedGame) \
    X(BadEntry) \
    X(NotAWave) \
    X(NotACache) \
    X(TooManyEntries) \
    X(TextureNotFound) \
    X(NotATable) \
    X(BadSize) \
    X(NotASpeechFile) \
    X(DimensionsInvalid) \
    X(PixelCountMismatch) \
    X(RowTruncated) \
    X(NoSpaceLeft) \
    X(BadName) \
    X(NoFrames) \
    X(BadFrames) \
    X(UnknownTable) \
    X(MountsTooDeep) \
    X(WalkTooLarge)

// --- mods' definitions and the --ship option; the command line's --part
#define OBR_ERRORS_DEFINITIONS(X) \
    X(UnknownShip) \
    X(UnknownPart)

// The controls: controllers and force-feedback effect files.
#define OBR_ERRORS_CONTROLS(X) \
    X(Unplugged) \
    X(NotAnEffectFile)

// --- sound
#define OBR_ERRORS_SOUND(X) \
    X(OpenAl)

// --- mission source compiler
#define OBR_ERRORS_MISSION_SOURCE(X) \
    X(Invalid)

// --- the tool's model commands: the SHP writer and the model check.
#define OBR_ERRORS_MODEL_TOOLS(X) \
    X(LeftOut) \
    X(UnevenNodeFaces) \
    X(UnevenTails) \
    X(NamedTag) \
    X(UnevenChunk) \
    X(ModelInconsistent) \
    X(Differs) \
    X(NotANumber)

// --- outline fonts
#define OBR_ERRORS_OUTLINE_FONTS(X) \
    X(Rasterizing)

// --- the script assembler and the mission image writer
#define OBR_ERRORS_SCRIPT_ASSEMBLER(X) \
    X(WrongOperands) \
    X(InlineTooLong) \
    X(TooManyConstants) \
    X(BranchTooFar) \
    X(BlockTooLong) \
    X(BackwardBranch) \
    X(UnplacedLabel) \
    X(NoBlock) \
    X(UnknownStride) \
    X(SectionTooLarge)

// --- the script host: plain values, mods' storage and its files.
#define OBR_ERRORS_SCRIPT_HOST(X) \
    X(Damaged) \
    X(StorageFull) \
    X(FileTooBig)

// --- the mission script machine
#define OBR_ERRORS_MISSION_VM(X) \
    X(OutsideImage) \
    X(UnknownOpcode) \
    X(StackOverflow) \
    X(StackUnderflow) \
    X(NoFrame) \
    X(NoStore) \
    X(DivisionByZero) \
    X(RunsTooLong) \
    X(OutOfRange)

// --- the tool's model builders: OBJ reading, the builder and the glTF import.
#define OBR_ERRORS_MODEL_BUILDERS(X) \
    X(BadNumber) \
    X(BadFace) \
    X(NoBody) \
    X(BadAttachment) \
    X(NotGltf) \
    X(MissingBuffer) \
    X(BadIndex)

// --- the tool's sibling games: Duskfleet's archives, executable and films, Varn's disc archive.
#define OBR_ERRORS_SIBLING_GAMES(X) \
    X(NotAnArchive) \
    X(BadChecksum) \
    X(NotAnIndex) \
    X(NoSuchFilm) \
    X(NotAFilm) \
    X(NotAnExecutable) \
    X(NoCatalogue) \
    X(NoSystemCnf) \
    X(NoExecutable) \
    X(NoArchive) \
    X(NotText) \
    X(BadSection) \
    X(NotATexture) \
    X(MissingModel) \
    X(NotALevel) \
    X(NotAMesh) \
    X(BadSubmesh)

// Objects and their models.
#define OBR_ERRORS_OBJECTS(X) \
    X(Overrun) \
    X(CreatedTwice) \
    X(CornerOutOfRange) \
    X(TooManySurfaces)

// --- the order stack
#define OBR_ERRORS_ORDERS(X) \
    X(OrderConflict)

// --- mods' recordings: their containers and decoders
#define OBR_ERRORS_RECORDINGS(X) \
    X(NoDecoder) \
    X(NotFlac) \
    X(NoStreamInfo) \
    X(NoStream) \
    X(UnknownCodec) \
    X(BadHeaders) \
    X(Decoding)

// --- web requests, fetches and the update check: ours and the HTTP client's, by the client's
// failure (libcurl's results map onto these in one table)
#define OBR_ERRORS_WEB(X) \
    X(UnsupportedUriScheme) \
    X(LoopbackRefused) \
    X(NotFound) \
    X(ServerRefused) \
    X(TooManyRedirects) \
    X(RedirectWithoutLocation) \
    X(RedirectTooLong) \
    X(BadRedirect) \
    X(UnsupportedCompressionMethod) \
    X(Canceled) \
    X(Timeout) \
    X(Unexpected) \
    X(BadTag) \
    X(AddressInUse) \
    X(ConcurrencyUnavailable) \
    X(InvalidHostName) \
    X(UnexpectedCharacter) \
    X(InvalidFormat) \
    X(InvalidPort) \
    X(UriMissingHost) \
    X(UnknownHostName) \
    X(NameServerFailure) \
    X(ConnectionRefused) \
    X(ConnectionResetByPeer) \
    X(ConnectionTimedOut) \
    X(NetworkUnreachable) \
    X(TlsInitializationFailed) \
    X(TlsAlert) \
    X(TlsConnectionTruncated) \
    X(TlsDecodeError) \
    X(TlsCertificateNotVerified) \
    X(CertificateBundleLoadFailure) \
    X(HttpChunkInvalid) \
    X(HttpChunkTruncated) \
    X(HttpHeadersOversize) \
    X(HttpHeadersInvalid) \
    X(HttpContentEncodingUnsupported) \
    X(JsonSyntax) \
    X(JsonNotAnObject) \
    X(JsonMissingField) \
    X(JsonDuplicateField) \
    X(JsonUnexpectedType)

// --- the mods catalogue: indexes, downloads and installation
#define OBR_ERRORS_CATALOGUE(X) \
    X(Malformed) \
    X(NewerFormat) \
    X(UnknownFormat) \
    X(WrongSize) \
    X(ChecksumMismatch) \
    X(CantWrite)

#define OBR_ERRORS_SCRIPT_TIMERS(X) \
    X(TooMany)

// --- the space scene's drawing cues
#define OBR_ERRORS_SCENE_CUES(X) \
    X(InvalidNebula)

#define OBR_ERRORS(X)        \
    OBR_ERRORS_CORE(X)       \
    OBR_ERRORS_FILES(X)      \
    OBR_ERRORS_STARTUP(X)    \
    OBR_ERRORS_FORMATS(X)    \
    OBR_ERRORS_MODS(X)       \
    OBR_ERRORS_LUAU(X)       \
    OBR_ERRORS_PLATFORM(X)   \
    OBR_ERRORS_TOOL(X)       \
    OBR_ERRORS_DEFINITIONS(X) \
    OBR_ERRORS_CONTROLS(X) \
    OBR_ERRORS_SOUND(X) \
    OBR_ERRORS_MISSION_SOURCE(X) \
    OBR_ERRORS_MODEL_TOOLS(X) \
    OBR_ERRORS_OUTLINE_FONTS(X) \
    OBR_ERRORS_SCRIPT_ASSEMBLER(X) \
    OBR_ERRORS_SCRIPT_HOST(X) \
    OBR_ERRORS_MISSION_VM(X) \
    OBR_ERRORS_MODEL_BUILDERS(X) \
    OBR_ERRORS_SIBLING_GAMES(X) \
    OBR_ERRORS_OBJECTS(X) \
    OBR_ERRORS_ORDERS(X) \
    OBR_ERRORS_RECORDINGS(X) \
    OBR_ERRORS_WEB(X) \
    OBR_ERRORS_CATALOGUE(X) \
    OBR_ERRORS_SCRIPT_TIMERS(X) \
    OBR_ERRORS_SCENE_CUES(X)
