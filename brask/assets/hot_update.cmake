# Hot update and the downloaders: the integrity list's messages compiled from md5.proto by
# protoc, the HTTP client of brask_net and the error reporter of brask_log.
set(ASSETS_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(ASSETS_MD5_PB ${ASSETS_GENERATED_DIR}/brask/assets/md5.pb.cc ${ASSETS_GENERATED_DIR}/brask/assets/md5.pb.h)
add_custom_command(OUTPUT ${ASSETS_MD5_PB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ASSETS_GENERATED_DIR}
  COMMAND protobuf::protoc --proto_path=${PROJECT_SOURCE_DIR} --cpp_out=${ASSETS_GENERATED_DIR}
          ${CMAKE_CURRENT_SOURCE_DIR}/md5.proto
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/md5.proto protobuf::protoc
  COMMENT "Generating md5.pb.cc"
  VERBATIM)
target_sources(brask_assets PRIVATE ${ASSETS_MD5_PB})
target_include_directories(brask_assets SYSTEM PUBLIC ${ASSETS_GENERATED_DIR})
target_link_libraries(brask_assets PUBLIC protobuf::libprotobuf brask_net brask_log)
