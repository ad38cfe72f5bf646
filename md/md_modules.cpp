/*
 * Builds the definitions through which the module runtime creates the Markdown modules.
 * Dependencies are first given by name; once the whole list exists, a second pass finds the
 * definitions with those names and stores them in deps. Every call builds a fresh set of
 * definitions.
 */
#include "md/md_modules.h"

namespace qor::md {

namespace {

using Definition = std::shared_ptr<fw::ModuleDefinition>;

// M is built without arguments, so it must be default-constructible. The definition is returned
// non-const because mdModules still has to fill in its deps.
template <class M>
Definition define(std::string name, std::vector<std::string> dependencies = {}) {
    auto definition = std::make_shared<fw::ModuleDefinition>();
    definition->name = std::move(name);
    definition->dependencies = std::move(dependencies);
    definition->factory = [](const fw::FactoryContext&) -> fw::ModulePtr { return std::make_shared<M>(); };
    return definition;
}

}  // namespace

std::vector<fw::DefinitionPtr> mdModules() {
    std::vector<Definition> modules = {
        define<MdErrorsModule>("mdErrors"),
        define<MdCommonModule>("mdCommon"),
        define<MdNodeModule>("mdNode", {"mdErrors"}),
        define<MdAstWalkerModule>("mdAstWalker", {"mdNode"}),
        define<MdAstManipulationModule>("mdAstManipulation", {"mdNode", "mdErrors"}),
        define<RefsLinkRefsModule>("refsLinkRefs", {"mdCommon"}),
        define<BlockParserModule>("blockParser", {"mdNode", "mdCommon", "refsLinkRefs", "mdErrors"}),
        define<InlineParserBuilderModule>("inlineParserBuilder", {"mdNode", "mdCommon", "refsLinkRefs"}),
        define<InlineParserModule>("inlineParser", {"inlineParserBuilder"}),
        define<RenderHtmlModule>("renderHtmlMod", {"mdNode", "mdCommon", "mdErrors"}),
        define<RenderMarkdownModule>("renderMarkdownMod", {"mdNode"}),
        define<SecPolicyModule>("secPolicy"),
        define<SanitizeModule>("sanitize", {"secPolicy"}),
        define<MdFrontmatterModule>("mdFrontmatter"),
    };
    // Written out instead of using define because its factory goes through createMd.
    auto engine = std::make_shared<fw::ModuleDefinition>();
    engine->name = "md";
    engine->dependencies = {"blockParser", "inlineParserBuilder", "renderHtmlMod", "renderMarkdownMod", "sanitize", "mdErrors"};
    engine->factory = [](const fw::FactoryContext&) -> fw::ModulePtr { return createMd(); };
    // The engine must join the list before the loop below, or its own deps would stay empty.
    modules.push_back(std::move(engine));
    // The same dependencies' definitions, for registering a module with everything it needs.
    for (const auto& module : modules)
        for (const auto& dependency : module->dependencies)
            for (const auto& candidate : modules)
                if (candidate->name == dependency) module->deps.push_back(candidate);
    return {modules.begin(), modules.end()};
}

}  // namespace qor::md
